/*
 * Decodes image bytes held in memory; empty or undecodable input gives a default-constructed
 * Picture.
 */
#include "platform/picture.h"

namespace platform {

Picture DecodePicture(const std::string& bytes)
{
    Picture picture;
    if (bytes.empty()
        || !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
        return Picture();
    return picture;
}

}  // namespace platform
