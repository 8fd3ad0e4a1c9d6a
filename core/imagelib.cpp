/*
 * Serves pictures and texts by name through static functions that pass the work to one heap
 * instance, so Create has to come first; until then lookups find nothing. A picture request goes
 * to pictures_ first, and on a miss to the built-in data and the disk in the order that mode_
 * gives. names_ leads back from a picture's cache key to its name, from which LoadTwice derives
 * the name of the double-size copy. Texts take the same sources, but only their origin is kept, in
 * sources_. The mutex lock_ guards these maps.
 */
#include "core/imagelib.h"

#include <charconv>
#include <cstdint>
#include <memory>

#include "platform/builtin.h"
#include "platform/files.h"

namespace {

// Create and Destroy run while no other thread uses the library.
ImageLib* instance = nullptr;

}  // namespace

ImageLib::ImageLib(const std::string& baseDir, int mode) : mode_(mode), baseDir_(baseDir) { }

ImageLib::~ImageLib() = default;

int ImageLib::Create(const std::string& baseDir, int mode)
{
    if (instance)
        return 1;
    instance = new ImageLib(baseDir, mode);
    return 0;
}

int ImageLib::Destroy()
{
    if (!instance)
        return 1;
    delete instance;
    instance = nullptr;
    return 0;
}

Picture ImageLib::GetImage(const std::string& name) { return instance ? instance->LoadImage(name) : Picture(); }

std::string ImageLib::AddImage(const Picture& picture, const std::string& name)
{
    if (!instance)
        return {};
    std::string key = name;
    if (key.empty()) {
        // Two digits per byte, so 16 for a 64-bit address. to_chars writes no terminator; the key
        // is cut at the end pointer it returns.
        char hex[2 * sizeof(uintptr_t) + 1];
        auto address = reinterpret_cast<uintptr_t>(picture.constBits());
        auto [end, ec] = std::to_chars(hex, hex + sizeof hex, address, 16);
        (void)ec;
        key = "MEM:" + std::string(hex, end);
    }
    std::lock_guard<std::mutex> lock(instance->lock_);
    // emplace leaves a taken name alone, and then nothing else changes. A null picture does occupy
    // its name but gets no entry in names_.
    if (instance->pictures_.emplace(key, picture).second && !picture.isNull()) {
        instance->names_.emplace(picture.cacheKey(), key);
        // A new copy at twice the size may belong to a picture looked up
        // before without one.
        std::erase_if(instance->twice_, [](const auto& entry) { return entry.second.isNull(); });
    }
    return key;
}

std::string ImageLib::TwiceName(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return name + "@2x";
    return name.substr(0, dot) + "@2x" + name.substr(dot);
}

Picture ImageLib::GetTwice(const Picture& picture)
{
    if (!instance || picture.isNull())
        return Picture();
    return instance->LoadTwice(picture);
}

void ImageLib::AddTwice(const Picture& picture, const Picture& twice)
{
    if (!instance || picture.isNull())
        return;
    // The size check needs only the arguments, so it runs before the lock is taken.
    Picture fitting = FittingTwice(picture, twice);
    if (fitting.isNull())
        return;
    std::lock_guard<std::mutex> lock(instance->lock_);
    // Assignment, not emplace: it must replace a null entry that an earlier LoadTwice may have
    // left for this picture.
    instance->twice_[picture.cacheKey()] = fitting;
}

Picture ImageLib::FittingTwice(const Picture& picture, Picture twice)
{
    // The match is exact: a 16x16 picture takes a 32x32 copy, but not one of 33x32.
    if (twice.isNull() || twice.size() != picture.size() * 2)
        return Picture();
    if (twice.devicePixelRatio() != 2.0)
        twice.setDevicePixelRatio(2.0);
    return twice;
}

Picture ImageLib::LoadTwice(const Picture& picture)
{
    std::lock_guard<std::mutex> lock(lock_);
    const qint64 key = picture.cacheKey();
    auto known = twice_.find(key);
    // A null entry counts as known too, so a missing copy is not searched for at each request.
    // AddImage drops the null entries when a new picture arrives.
    if (known != twice_.end())
        return known->second;
    auto name = names_.find(key);
    if (name == names_.end())
        return Picture();  // not one of the library's pictures
    const std::string twiceName = TwiceName(name->second);
    // lock_ is already held and std::mutex is not recursive, so LoadImage would lock a second time
    // here; the Locked variant must be used.
    Picture twice = FittingTwice(picture, LoadImageLocked(twiceName));
    if (!twice.isNull())
        pictures_[twiceName] = twice;  // one copy of the pixels, not two
    // Stored even when null, to remember that the search failed.
    twice_.emplace(key, twice);
    return twice;
}

std::string ImageLib::GetXmlText(const std::string& fileName)
{
    return instance ? instance->LoadText("XML", fileName) : std::string();
}

std::string ImageLib::GetIniText(const std::string& fileName)
{
    return instance ? instance->LoadText("INI", fileName) : std::string();
}

std::string ImageLib::GetSource(const std::string& fileName)
{
    if (!instance)
        return "NOT FOUND";
    std::lock_guard<std::mutex> lock(instance->lock_);
    auto it = instance->sources_.find(fileName);
    return it == instance->sources_.end() ? std::string("NOT FOUND") : it->second;
}

std::string ImageLib::GetBaseDir() { return instance ? instance->baseDir_ : std::string(); }

// Turns mode_ into the first source and the number of sources to try. For an unknown mode it
// returns false with both outputs untouched, so callers must test the result before reading them.
bool ImageLib::SourceOrder(bool& fileFirst, int& count) const
{
    switch (mode_) {
    case BuiltinOnly:
        fileFirst = false;
        count = 1;
        return true;
    case BuiltinThenFile:
        fileFirst = false;
        count = 2;
        return true;
    case FileThenBuiltin:
        fileFirst = true;
        count = 2;
        return true;
    case FileOnly:
        fileFirst = true;
        count = 1;
        return true;
    default:
        return false;
    }
}

Picture ImageLib::LoadImage(const std::string& name)
{
    if (name.empty())
        return Picture();
    // Held for the whole lookup, so that threads asking for the same picture
    // at once decode it once.
    std::lock_guard<std::mutex> lock(lock_);
    return LoadImageLocked(name);
}

// The caller must hold lock_, as LoadImage and LoadTwice do. The cache is looked at before the
// mode, so registered pictures are found whatever mode_ holds.
Picture ImageLib::LoadImageLocked(const std::string& name)
{
    auto it = pictures_.find(name);
    if (it != pictures_.end())
        return it->second;
    bool fileFirst;
    int count;
    if (!SourceOrder(fileFirst, count))
        return Picture();
    for (int i = 0; i < count; ++i) {
        // The first pass takes the preferred source, the second the other one. With fileFirst
        // false, pass 0 gives true == false, so built-in, and pass 1 gives false == false, so
        // file.
        bool file = (i == 0) == fileFirst;
        Picture picture = file ? LoadBitmapFile(baseDir_ + name) : LoadPngResource(name);
        if (!picture.isNull()) {
            pictures_.emplace(name, picture);
            // Lets LoadTwice find the name again from the picture alone. If the cache key is
            // already listed, its first name stays.
            names_.emplace(picture.cacheKey(), name);
            return picture;
        }
    }
    return Picture();
}

std::string ImageLib::LoadText(const char* type, const std::string& fileName)
{
    std::lock_guard<std::mutex> lock(lock_);
    bool fileFirst;
    int count;
    if (!SourceOrder(fileFirst, count))
        return {};
    for (int i = 0; i < count; ++i) {
        bool file = (i == 0) == fileFirst;
        std::string text;
        if (file) {
            std::string path = platform::ResolvePath(baseDir_ + fileName);
            // An unresolved path or a failed read falls through to the next source. An empty file
            // that can be read counts as found and ends the search.
            if (!path.empty() && ReadTextFile(path, text)) {
                sources_.emplace(fileName, path);
                return text;
            }
        } else if (LoadResourceText(type, fileName, text)) {
            sources_.emplace(fileName, "INTERN");
            return text;
        }
    }
    return {};
}

Picture ImageLib::LoadPngResource(const std::string& name)
{
    std::string bytes;
    if (!platform::ReadBuiltin("PNG", name, bytes))
        return Picture();
    return platform::DecodePicture(bytes);
}

Picture ImageLib::LoadBitmapFile(const std::string& path)
{
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return Picture();
    return platform::DecodePicture(bytes);
}

bool ImageLib::LoadResourceText(const char* type, const std::string& name, std::string& text)
{
    std::string bytes;
    if (!platform::ReadBuiltin(type, name, bytes))
        return false;
    // Built-in text ends at its first zero byte, so padding after it is not handed on.
    size_t zero = bytes.find('\0');
    text = zero == std::string::npos ? bytes : bytes.substr(0, zero);
    return true;
}

bool ImageLib::ReadTextFile(const std::string& path, std::string& text)
{
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return false;
    std::string out;
    // Only a size hint: 1600 bytes reserve 1600 + 100 + 2 = 1702. Files with many short lines
    // simply grow the string further.
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    if (!bytes.empty()) {
        size_t p = 0;
        for (;;) {
            size_t lf = bytes.find('\n', p);
            size_t end = lf == std::string::npos ? bytes.size() : lf;
            size_t stop = end;
            // One CR is dropped, and only directly before an LF; a CR anywhere else stays in the
            // text. The test stop > p keeps an empty line from looking at a byte before its own
            // start.
            if (lf != std::string::npos && stop > p && bytes[stop - 1] == '\r')
                --stop;
            out.append(bytes, p, stop - p);
            out += "\r\n";
            if (lf == std::string::npos)
                break;
            // "a\nb" becomes "a\r\nb\r\n". For "a\n" the next start equals the size, 2, and the
            // result is "a\r\n\r\n".
            p = lf + 1;
            if (p == bytes.size()) {
                // A line break at the very end: one more empty line.
                out += "\r\n";
                break;
            }
        }
    }
    text.swap(out);
    return true;
}
