// The console's frame reader and the reading of error answers.
//
// The first two bytes choose the reader's cap and how the rest is cut into
// blocks.  The answers and overflows reported must not depend on the cut:
// the bytes fed whole and fed block by block give the same reports and
// leave the reader in the same state.  Every answer that parses and is an
// "Error" answer is read into an error frame, which must stay within its
// limits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/errorframe.h"
#include "console/framereader.h"
#include "core/xml.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s\n--- detail ---\n%s\n", what, detail.c_str());
    std::abort();
}

struct Report {
    std::vector<std::string> events;  // "A" + answer or "O" + collected size

    FrameReader::AnswerFn Answers()
    {
        return [this](const std::string& answer) { events.push_back("A" + answer); };
    }
    FrameReader::OverflowFn Overflows()
    {
        return [this](std::size_t collected) { events.push_back("O" + std::to_string(collected)); };
    }
};

int CountFrames(const ErrorFrame& frame, int depth, int& deepest)
{
    if (depth > deepest)
        deepest = depth;
    int count = 0;
    for (const ErrorFrame* nested : frame.m_nested)
        count += 1 + CountFrames(*nested, depth + 1, deepest);
    return count;
}

void ReadErrorAnswer(const std::string& answer)
{
    xmlistream doc;
    try {
        doc.Parse(answer);
    } catch (const xmlexception&) {
        return;
    }
    const xmltag* element = nullptr;
    for (const xmltag* child : doc.GetRoot()->Children()) {
        if (child->GetKind() == xmltag_def::KindElem && !child->markup) {
            element = child;
            break;
        }
    }
    if (element == nullptr || element->GetName() != "Error")
        return;
    ErrorFrame frame(0, "Request");
    const bool read = frame.ReadXml(element);
    int deepest = 0;
    const int frames = CountFrames(frame, 0, deepest);
    if (!read && (frame.ErrNo != ERR_BAD_ZUXML || frames != 0))
        Fail("a refused error answer keeps more than the bad-ZuXML code", answer);
    if (frames > ErrorFrame::kMaxNestedFrames || deepest > ErrorFrame::kMaxNestingDepth)
        Fail("an error frame beyond its limits", answer);
    const ErrorFrame copy(frame);
    if (copy.ToText() != frame.ToText())
        Fail("a copied error frame reads differently", answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t cap = 16 + static_cast<std::size_t>(data[0]) * 8;
    uint32_t cuts = data[1] * 2654435761u + 1;
    const std::string line(reinterpret_cast<const char*>(data) + 2, size - 2);

    Report whole;
    FrameReader wholeReader(cap);
    wholeReader.Feed(line, whole.Answers(), whole.Overflows());

    Report pieces;
    FrameReader pieceReader(cap);
    for (std::size_t at = 0; at < line.size();) {
        cuts = cuts * 1103515245u + 12345u;
        const std::size_t length = std::min<std::size_t>(1 + (cuts >> 16) % 17, line.size() - at);
        pieceReader.Feed(line.data() + at, length, pieces.Answers(), pieces.Overflows());
        at += length;
    }
    if (whole.events != pieces.events)
        Fail("the reports depend on how the bytes arrive", line);
    if (wholeReader.State() != pieceReader.State() || wholeReader.Buffer() != pieceReader.Buffer())
        Fail("the reader's state depends on how the bytes arrive", line);
    if (wholeReader.Buffer().size() > cap)
        Fail("the reader holds more than its cap", line);

    for (const std::string& event : whole.events) {
        if (event[0] != 'A')
            continue;
        const std::string answer = event.substr(1);
        if (answer.size() > cap || answer.front() != '<' || answer.back() != '>')
            Fail("an answer that is not one element's text within the cap", answer);
        ReadErrorAnswer(answer);
    }
    return 0;
}
