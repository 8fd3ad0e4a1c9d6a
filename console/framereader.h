#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Reassembles framed ZuXML answers ("[" + element + "]") from the blocks the
// line delivers. Bytes outside frames are ignored; a frame may span any number
// of blocks and a block may hold several frames.
//
// States: 0 outside a frame, 1 '[' seen, 2 collecting, 3 '[' was the last byte
// inside a frame, 4 '>' was the last byte inside a frame.
class FrameReader {
public:
    // Largest answer collected before the frame is given up as runaway.
    static constexpr std::size_t kDefaultMaxAnswer = 4 * 1024 * 1024;

    // Called with every complete answer (from its first '<' to its last '>').
    using AnswerFn = std::function<void(const std::string& answer)>;
    // Called once when a frame grew beyond the cap; the partial frame is dropped.
    using OverflowFn = std::function<void(std::size_t collected)>;

    explicit FrameReader(std::size_t maxAnswer = kDefaultMaxAnswer) : m_max(maxAnswer) { }

    // Runs the bytes through the reader. The callbacks may call Reset().
    void Feed(const char* data, std::size_t len, const AnswerFn& onAnswer, const OverflowFn& onOverflow);
    void Feed(const std::string& bytes, const AnswerFn& onAnswer, const OverflowFn& onOverflow)
    {
        Feed(bytes.data(), bytes.size(), onAnswer, onOverflow);
    }

    // Back to state 0 with an empty buffer.
    void Reset()
    {
        m_state = 0;
        m_buffer.clear();
    }

    int State() const { return m_state; }
    void SetState(int state) { m_state = state; }
    const std::string& Buffer() const { return m_buffer; }
    std::size_t MaxAnswer() const { return m_max; }

private:
    void Collect(char c);

    int m_state = 0;
    std::string m_buffer;
    std::size_t m_max;
};
