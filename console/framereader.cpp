/*
 * Cuts answers out of a byte stream with a state machine whose state and buffer persist between
 * Feed calls. For "[<a>]" the states run 1, 2, 2, 4, 0 and the callback gets "<a>".
 */
#include "console/framereader.h"

void FrameReader::Collect(char c)
{
    m_buffer.push_back(c);
    if (c == '>')
        m_state = 4;
    else if (c == '[')
        m_state = 3;
    else
        m_state = 2;
}

void FrameReader::Feed(const char* data, std::size_t len, const AnswerFn& onAnswer, const OverflowFn& onOverflow)
{
    for (std::size_t i = 0; i < len; ++i) {
        const char c = data[i];
        switch (m_state) {
        case 1:
            if (c == '<') {
                m_buffer.assign(1, '<');
                m_state = 2;
            } else {
                m_state = 0;
            }
            break;
        case 2:
            Collect(c);
            break;
        case 3:
            // "[<a[<b>]" therefore delivers just "<b>".
            if (c == '<')
                m_buffer.clear();  // a new frame starts; the partial one is dropped
            Collect(c);
            break;
        case 4:
            if (c == ']') {
                // State and buffer are reset before the callback runs, so a Reset() inside it does
                // no harm to the answer, which is a local string.
                m_state = 0;
                std::string answer;
                answer.swap(m_buffer);
                if (onAnswer)
                    onAnswer(answer);
                continue;
            }
            m_buffer.push_back(c);
            m_state = 2;
            break;
        default:
            m_state = c == '[' ? 1 : 0;
            break;
        }
        // A buffer of exactly m_max bytes is still accepted. After an overflow, bytes are ignored
        // until the next '['.
        if (m_state >= 2 && m_buffer.size() > m_max) {
            const std::size_t collected = m_buffer.size();
            m_buffer.clear();
            m_buffer.shrink_to_fit();
            m_state = 0;
            if (onOverflow)
                onOverflow(collected);
        }
    }
}
