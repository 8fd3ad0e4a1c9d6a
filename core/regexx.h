// Regular-expression matching in Perl-compatible syntax (PCRE2, 8-bit).
// One match of the whole subject with its sub-matches.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace regexx {

// A part of the subject: start offset and length in bytes.
class RegexxMatchAtom {
public:
    RegexxMatchAtom(const std::string& subject, int start, int length)
        : subject(&subject), start_(start), length_(length)
    {
    }
    int start() const { return start_; }
    int length() const { return length_; }
    std::string str() const { return subject->substr(start_, length_); }

private:
    const std::string* subject;
    int start_;
    int length_;
};

// The whole match and its sub-matches (groups 1..n; a group that took no part
// is recorded with start 0 and length 0).
class RegexxMatch : public RegexxMatchAtom {
public:
    using RegexxMatchAtom::RegexxMatchAtom;
    std::vector<RegexxMatchAtom> atom;
};

class Regexx {
public:
    class Exception : public std::exception {
    public:
        explicit Exception(std::string message) : msg(std::move(message)) { }
        const std::string& message() const { return msg; }
        const char* what() const noexcept override { return msg.c_str(); }

    private:
        std::string msg;
    };
    // The expression does not compile; the message is the compiler's text.
    class CompileException : public Exception {
    public:
        using Exception::Exception;
    };

    Regexx();
    ~Regexx();
    Regexx(const Regexx&) = delete;
    Regexx& operator=(const Regexx&) = delete;

    // Drops a compiled pattern and sets the expression.
    Regexx& SetExpression(const std::string& expression);
    const std::string& GetExpression() const { return expression; }
    // Compiles on first use (throws CompileException), matches the subject
    // once and returns the match count (0 or 1).
    const int& Execute();
    void ClearMatches();

    const std::vector<RegexxMatch>& Matches() const { return match; }
    int CaptureCount() const { return captureCount; }
    int MatchCount() const { return matchCount; }

    std::vector<RegexxMatch> match;  // result of the last Execute
    std::string subject;             // set by the caller before Execute

private:
    void Release();
    bool compiled = false;
    std::string expression;
    int captureCount = 0;
    int matchCount = 0;
    void* pattern = nullptr;  // pcre2_code*
    // pcre2_match_data*, made with the pattern and kept with it: the match
    // keeps its working memory there, so that a matcher used again and
    // again does not allocate it anew for each subject.
    void* matchData = nullptr;
};

}  // namespace regexx
