// The resource library: pictures and configuration texts by file name, from
// a file in the program directory and from the copy built into the program.
//
// Threads: the lookups (GetImage, AddImage, the texts, GetSource) may be
// called from any thread; each runs whole under the library's lock.
// Create and Destroy are not: the start-up and the end of the program (and
// each test) call them while no other thread uses the library.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/picture.h"

class ImageLib {
public:
    // Source order, chosen at creation.
    enum Mode {
        BuiltinOnly = 0,
        BuiltinThenFile = 1,
        FileThenBuiltin = 2,
        FileOnly = 3,
    };

    virtual ~ImageLib();

    // Creates the one instance over the base directory (the program
    // directory with its trailing separator). 1 when one exists already
    // (nothing changes), else 0.
    static int Create(const std::string& baseDir, int mode);
    // Destroys the instance; 1 when there is none, else 0. Pictures handed
    // out earlier stay valid: they share their data with the caller's copy.
    static int Destroy();

    // The picture of that name, decoded once and then served from the
    // cache; a null picture when no source has it (tried again next time)
    // and for an empty name.
    static Picture GetImage(const std::string& name);
    // Registers an in-memory picture under the name, unless the name is
    // taken (the first registration stays). An empty name becomes "MEM:"
    // and the picture's data address in lower-case hexadecimal. Returns the
    // name used.
    static std::string AddImage(const Picture& picture, const std::string& name);

    // The name of a picture's copy drawn at twice its size, for a screen of
    // twice the pixels: "@2x" before the extension ("Wiring@2x.png").
    static std::string TwiceName(const std::string& name);
    // That copy of a picture the library handed out or was given: the
    // picture of TwiceName of the name it was found or registered under,
    // with a device pixel ratio of 2, so that it is drawn in the picture's
    // own size. A null picture when there is no copy, when it is not exactly
    // twice the picture's size, and for a picture made from one of the
    // library's (a faded or painted picture has a copy only through
    // AddTwice).
    static Picture GetTwice(const Picture& picture);
    // Gives a picture the program made its copy at twice the size (made the
    // same way at twice the size); one of another size is not taken.
    static void AddTwice(const Picture& picture, const Picture& twice);
    // Texts, read anew at each request; empty when no source has them.
    static std::string GetXmlText(const std::string& fileName);
    static std::string GetIniText(const std::string& fileName);
    // Where a text loaded before came from: the file's full path, "INTERN"
    // for the built-in copy, "NOT FOUND" when none was recorded.
    static std::string GetSource(const std::string& fileName);
    static std::string GetBaseDir();

    // A text file as the library reads it: every line followed by "\r\n"
    // whatever its line end (CR LF or LF), one more "\r\n" when the file
    // ends with a line break. false when the file cannot be read.
    static bool ReadTextFile(const std::string& path, std::string& text);

private:
    ImageLib(const std::string& baseDir, int mode);

    Picture LoadImage(const std::string& name);
    Picture LoadImageLocked(const std::string& name);
    Picture LoadTwice(const Picture& picture);
    // The copy with a device pixel ratio of 2 when it is exactly twice the
    // picture's size, else a null picture.
    static Picture FittingTwice(const Picture& picture, Picture twice);
    std::string LoadText(const char* type, const std::string& fileName);
    bool SourceOrder(bool& fileFirst, int& count) const;

    static Picture LoadPngResource(const std::string& name);
    static Picture LoadBitmapFile(const std::string& path);
    static bool LoadResourceText(const char* type, const std::string& name, std::string& text);

    int mode_;
    std::map<std::string, Picture> pictures_;
    // By the picture's cache key (shared by its copies): the name it came
    // under, and its copy at twice the size once looked up (null: none).
    std::map<qint64, std::string> names_;
    std::map<qint64, Picture> twice_;
    std::map<std::string, std::string> sources_;
    std::string baseDir_;
    std::mutex lock_;  // the cache and the text sources, for each whole operation
};
