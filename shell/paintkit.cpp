/*
 * Supplies the bit sets, rectangle placement and colour arithmetic used for painting. Align takes
 * its options as a BitSet, tests them one at a time through And and Any, and calls Fit first when
 * scaling is asked for. The colour functions stand apart and keep no state.
 */
#include "shell/paintkit.h"

#include <QRectF>

#include <algorithm>

// Bit 35 goes to word 1 as bit 3, after Reserve has made two words. A negative number gives a set
// with no words.
BitSet::BitSet(int bit)
{
    Reserve(bit);
    if (bit >= 0)
        m_words[bit / 32] |= 1u << (bit % 32);
}

BitSet BitSet::Of(std::initializer_list<int> bits)
{
    BitSet set;
    for (int bit : bits)
        set = Or(set, BitSet(bit));
    return set;
}

void BitSet::Reserve(int bit)
{
    if (bit < 0)
        return;
    size_t need = static_cast<size_t>(bit / 32) + 1;
    if (m_words.size() < need)
        m_words.resize(need, 0);
}

void BitSet::Assign(const BitSet& other)
{
    if (this == &other)
        return;
    m_words = other.m_words;
    m_fill = other.m_fill;
}

// The shorter operand is continued with its own fill value up to the length of the longer one.
BitSet BitSet::Or(const BitSet& a, const BitSet& b)
{
    BitSet result;
    result.m_words.resize(std::max(a.m_words.size(), b.m_words.size()));
    for (size_t i = 0; i < result.m_words.size(); ++i)
        result.m_words[i] = a.WordOrFill(i) | b.WordOrFill(i);
    return result;
}

// Lengths may differ, which Has relies on: a flag numbered beyond the stored words is read from
// the fill.
BitSet BitSet::And(const BitSet& a, const BitSet& b)
{
    BitSet result;
    result.m_words.resize(std::max(a.m_words.size(), b.m_words.size()));
    for (size_t i = 0; i < result.m_words.size(); ++i)
        result.m_words[i] = a.WordOrFill(i) & b.WordOrFill(i);
    return result;
}

bool BitSet::Any() const
{
    return std::any_of(m_words.begin(), m_words.end(), [](uint32_t w) { return w != 0; });
}

void CPrintRect::Offset(double dx, double dy)
{
    m_left += dx;
    m_right += dx;
    m_top += dy;
    m_bottom += dy;
}

// Tries the width's scale first and switches to the height's if that is the tighter one. 140 by
// 100 into 70 by 60 has scales 0.5 and 0.6 and becomes 70 by 50; 100 by 100 becomes 60 by 60.
// Smaller rectangles are enlarged.
void CPrintRect::Fit(const CPrintSize& target)
{
    double w = Width();
    double h = Height();
    // Also keeps the divisions below from dividing by zero.
    if (w <= 0 || h <= 0)
        return;
    double sx = target.m_cx / w;
    double sy = target.m_cy / h;
    double cw = w * sx;
    double ch = h * sx;
    if (w * sy < target.m_cx) {
        cw = w * sy;
        ch = h * sy;
    }
    m_right = m_left + cw;
    m_bottom = m_top + ch;
}

void CPrintRect::Align(const CPrintRect& target, const BitSet& flags)
{
    // Has to come before the width and height are read, as the placement below uses the fitted
    // size.
    if (BitSet::Has(flags, AlignFit))
        Fit(target.Size());
    double w = Width();
    // The first matching flag decides, so outside placement beats right, and right beats centred;
    // with none set the left edges meet. The vertical flags below work the same way, with top as
    // the default.
    if (BitSet::Has(flags, AlignOutsideLeft)) {
        m_right = target.m_left;
        m_left = target.m_left - w;
    } else if (BitSet::Has(flags, AlignOutsideRight)) {
        m_left = target.m_right;
        m_right = target.m_right + w;
    } else if (BitSet::Has(flags, AlignRight)) {
        m_left = target.m_right - w;
        m_right = target.m_right;
    } else if (BitSet::Has(flags, AlignHCentre)) {
        m_left = (target.m_left + target.m_right - w) / 2;
        m_right = (target.m_left + target.m_right + w) / 2;
    } else {
        m_left = target.m_left;
        m_right = target.m_left + w;
    }
    double h = Height();
    if (BitSet::Has(flags, AlignOutsideTop)) {
        m_bottom = target.m_top;
        m_top = target.m_top - h;
    } else if (BitSet::Has(flags, AlignOutsideBottom)) {
        m_top = target.m_bottom;
        m_bottom = target.m_bottom + h;
    } else if (BitSet::Has(flags, AlignBottom)) {
        m_top = target.m_bottom - h;
        m_bottom = target.m_bottom;
    } else if (BitSet::Has(flags, AlignVCentre)) {
        m_top = (target.m_top + target.m_bottom - h) / 2;
        m_bottom = (target.m_top + target.m_bottom + h) / 2;
    } else {
        m_top = target.m_top;
        m_bottom = target.m_top + h;
    }
}

void CPrintRect::Assign(const CPrintRect& other)
{
    m_left = other.m_left;
    m_top = other.m_top;
    m_right = other.m_right;
    m_bottom = other.m_bottom;
}

QRectF CPrintRect::ToQRectF() const { return QRectF(m_left, m_top, Width(), Height()); }

Argb BlendColour(Argb a, Argb b, int t)
{
    Argb result = a & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        int ca = static_cast<int>((a >> shift) & 0xFF);
        int cb = static_cast<int>((b >> shift) & 0xFF);
        // The wide type keeps the product from overflowing for a large t. From 200 to 100 at t 128
        // the step is -12800 / 255, cut to -50, giving 150; a t outside 0 to 255 can overshoot,
        // hence the clamp.
        long long c = ca + static_cast<long long>(cb - ca) * t / 255;
        c = std::clamp<long long>(c, 0, 255);
        result |= static_cast<Argb>(c) << shift;
    }
    return result;
}

namespace {

// A part read as a leading decimal integer (blanks and a sign first, as
// the C library reads numbers; no digits: 0), lowest 8 bits.
unsigned LeadingByte(const std::string& text, size_t begin, size_t end)
{
    size_t i = begin;
    while (i < end && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    unsigned value = 0;
    for (; i < end && text[i] >= '0' && text[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFFFu;  // keeps the low byte exact
    // Unsigned wrap-around gives the low byte of the negative number, so "-1" yields 255.
    if (negative)
        value = 0u - value;
    return value & 0xFF;
}

}  // namespace

Argb ParseRgbColour(const std::string& text)
{
    unsigned parts[3] = {0, 0, 0};
    size_t begin = 0;
    for (int i = 0; i < 3; ++i) {
        // The third part runs to the end of the text, and its digits stop at any further comma:
        // "1,2,3,4" reads as 1, 2, 3.
        size_t comma = i < 2 ? text.find(',', begin) : std::string::npos;
        size_t end = comma == std::string::npos ? text.size() : comma;
        parts[i] = LeadingByte(text, begin, end);
        if (comma == std::string::npos)
            break;  // the parts not written are 0
        begin = comma + 1;
    }
    return 0xFF000000u | parts[0] << 16 | parts[1] << 8 | parts[2];
}
