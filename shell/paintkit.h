// The geometry kit of the painted windows: bit sets of alignment flags,
// rectangles, sizes and points in double precision, and colour helpers.
// GUI thread only; no locks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class QRectF;

// 32-bit colour, alpha in the highest byte (the windows' own colours).
using Argb = uint32_t;

// A growable set of bit numbers; every bit beyond the stored words has the
// value of the fill flag.
class BitSet {
public:
    BitSet() = default;
    // The set holding that one bit.
    explicit BitSet(int bit);
    // A set of these stored words and fill flag.
    BitSet(std::vector<uint32_t> words, bool fill) : m_words(std::move(words)), m_fill(fill) { }
    // The set of all the bits given (convenience for the painters).
    static BitSet Of(std::initializer_list<int> bits);

    BitSet(const BitSet& other) = default;
    BitSet& operator=(const BitSet& other)
    {
        Assign(other);
        return *this;
    }

    // Grows to hold that bit (new words zero); never shrinks.
    void Reserve(int bit);
    // Takes the other set's value: its words and fill flag. Words this set
    // had beyond the other's are dropped, so they read as the other's fill.
    void Assign(const BitSet& other);
    static BitSet Or(const BitSet& a, const BitSet& b);
    static BitSet And(const BitSet& a, const BitSet& b);
    // Any stored word non-zero; the fill flag is not consulted.
    bool Any() const;
    // Whether the bit is in flags: Any(And(flags, BitSet(bit))).
    static bool Has(const BitSet& flags, int bit) { return And(flags, BitSet(bit)).Any(); }

    int WordCount() const { return static_cast<int>(m_words.size()); }
    uint32_t Word(int i) const { return m_words.at(i); }
    bool Fill() const { return m_fill; }

private:
    uint32_t WordOrFill(size_t i) const { return i < m_words.size() ? m_words[i] : (m_fill ? 0xFFFFFFFFu : 0u); }

    std::vector<uint32_t> m_words;
    bool m_fill = false;
};

// The bit numbers that CPrintRect::Align reads.
enum AlignFlag {
    AlignRight = 0,
    AlignHCentre = 1,
    AlignBottom = 2,
    AlignVCentre = 3,
    AlignOutsideLeft = 4,
    AlignOutsideTop = 5,
    AlignOutsideRight = 6,
    AlignOutsideBottom = 7,
    AlignFit = 8,
};

class CPrintSize {
public:
    CPrintSize(double cx = 0, double cy = 0) : m_cx(cx), m_cy(cy) { }
    virtual ~CPrintSize() = default;
    double m_cx;
    double m_cy;
};

class CPrintPoint {
public:
    CPrintPoint(double x = 0, double y = 0) : m_x(x), m_y(y) { }
    virtual ~CPrintPoint() = default;
    double m_x;
    double m_y;
};

class CPrintRect {
public:
    CPrintRect(double left = 0, double top = 0, double right = 0, double bottom = 0)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom)
    {
    }
    virtual ~CPrintRect() = default;

    virtual void Offset(const CPrintPoint& by) { Offset(by.m_x, by.m_y); }
    virtual void Offset(const CPrintSize& by) { Offset(by.m_cx, by.m_cy); }
    virtual void Offset(double dx, double dy);
    // Scales to the largest size inside the target keeping the aspect
    // ratio; left and top stay. A rectangle with an empty side is left as
    // it is (it has no aspect ratio).
    virtual void Fit(const CPrintSize& target);
    // Optionally fits (AlignFit), then places against the target by the
    // flags; width and height are not changed by the placement.
    virtual void Align(const CPrintRect& target, const BitSet& flags);

    double Width() const { return m_right - m_left; }
    double Height() const { return m_bottom - m_top; }
    CPrintSize Size() const { return CPrintSize(Width(), Height()); }
    void Assign(const CPrintRect& other);
    // (left, top, width, height).
    QRectF ToQRectF() const;

    double m_left;
    double m_top;
    double m_right;
    double m_bottom;
};

// a + (b - a) * t / 255 per colour channel, truncated toward zero and held
// within 0..255; the alpha is a's.
Argb BlendColour(Argb a, Argb b, int t);

// "red,green,blue" in decimal: each part's leading digits (none: 0), lowest
// 8 bits; a missing part is 0. Always opaque.
Argb ParseRgbColour(const std::string& text);
