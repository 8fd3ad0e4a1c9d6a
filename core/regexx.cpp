// Regular-expression matching on PCRE2 (8-bit code units).
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regexx.h"

#include <pcre2.h>

namespace regexx {

Regexx::Regexx() = default;

Regexx::~Regexx()
{
    // The pattern and match data come from the PCRE2 C library and have no destructors of their
    // own, so they must be freed here.
    Release();
    subject.clear();
    expression.clear();
    ClearMatches();
}

void Regexx::Release()
{
    if (matchData) {
        pcre2_match_data_free(static_cast<pcre2_match_data*>(matchData));
        matchData = nullptr;
    }
    // The match data was sized for this pattern, so both go together: Execute makes a new block
    // only when none is held, and a block kept from an old pattern could have too few pairs for
    // the next one.
    if (pattern) {
        pcre2_code_free(static_cast<pcre2_code*>(pattern));
        pattern = nullptr;
    }
    compiled = false;
}

Regexx& Regexx::SetExpression(const std::string& e)
{
    Release();
    expression = e;
    return *this;
}

void Regexx::ClearMatches() { match.clear(); }

const int& Regexx::Execute()
{
    if (!compiled) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(), 0, &error,
                                         &offset, nullptr);
        if (!code) {
            PCRE2_UCHAR text[256];
            int n = pcre2_get_error_message(error, text, sizeof text);
            // Thrown before anything is stored: compiled stays false, so the next Execute compiles
            // the expression again.
            throw CompileException(n < 0 ? std::string("regular expression error")
                                         : std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(n)));
        }
        uint32_t groups = 0;
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
        pattern = code;
        captureCount = static_cast<int>(groups);
        compiled = true;
    }
    ClearMatches();
    matchCount = 0;

    auto* code = static_cast<pcre2_code*>(pattern);
    // Room for the whole match and every group of the pattern.
    if (!matchData)
        matchData = pcre2_match_data_create_from_pattern(code, nullptr);
    auto* data = static_cast<pcre2_match_data*>(matchData);
    if (!data)
        return matchCount;
    // A negative result covers both "no match" and a matching error; either way match stays empty
    // and the count 0.
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
    // 0 means a match whose groups did not all fit: still a match.
    if (rc >= 0) {
        // rc is one more than the highest group that took part: (a)|(b) on "b" gives 3, so atom[0]
        // is the unset group 1 (0, 0) and atom[1] is group 2 (0, 1).
        int pairs = rc > 0 ? rc : static_cast<int>(pcre2_get_ovector_count(data));
        PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
        matchCount = 1;
        // The match keeps the address of subject, not a copy of its text, so str() is only
        // meaningful until the caller sets the next subject.
        RegexxMatch m(subject, static_cast<int>(ov[0]), static_cast<int>(ov[1] - ov[0]));
        m.atom.reserve(static_cast<size_t>(captureCount));
        for (int g = 1; g < pairs; ++g) {
            PCRE2_SIZE s = ov[2 * g], e = ov[2 * g + 1];
            if (s == PCRE2_UNSET)
                m.atom.emplace_back(subject, 0, 0);
            else
                m.atom.emplace_back(subject, static_cast<int>(s), static_cast<int>(e - s));
        }
        match.push_back(std::move(m));
    }
    return matchCount;
}

}  // namespace regexx
