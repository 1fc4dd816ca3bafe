/*
 * Provides an output stream whose buffer passes its contents on to any number of other stream
 * buffers. Text collects in a small array and goes out when that fills or the stream is flushed.
 * There is no locking inside, so users must serialise writing, attaching and detaching themselves.
 */
#pragma once

#include <ostream>
#include <set>
#include <streambuf>

namespace Korvane {
namespace Helpers {

// A stream buffer that copies everything to a set of attached buffers. A failing target neither stops
// the others nor the writer: results of the targets are ignored.
template <typename C>
class MultipleStreamBuffer : public std::basic_streambuf<C>
{
public:
    typedef std::basic_streambuf<C> Target;
    typedef typename std::basic_streambuf<C>::int_type int_type;
    typedef typename std::basic_streambuf<C>::traits_type traits_type;

    MultipleStreamBuffer() { this->setp(m_buffer, m_buffer + kSize); }

    MultipleStreamBuffer(const MultipleStreamBuffer&) = delete;
    MultipleStreamBuffer& operator=(const MultipleStreamBuffer&) = delete;

    // Targets are not owned and must be detached before they are destroyed. Attaching one twice
    // still writes to it once.
    void Attach(Target* target) { m_targets.insert(target); }
    bool Detach(Target* target) { return m_targets.erase(target) != 0; }
    bool IsAttached(Target* target) const { return m_targets.count(target) != 0; }

protected:
    // Called when the array is full. The stored units go out before c to keep the order: of 300
    // units, the first 256 are sent, then the 257th, and 43 wait.
    int_type overflow(int_type c) override
    {
        WriteOut();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            for (Target* target : m_targets)
                target->sputc(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

    int sync() override
    {
        WriteOut();
        for (Target* target : m_targets)
            target->pubsync();
        return 0;
    }

private:
    static const std::streamsize kSize = 256;

    void WriteOut()
    {
        const std::streamsize length = this->pptr() - this->pbase();
        if (length > 0) {
            for (Target* target : m_targets)
                target->sputn(this->pbase(), length);
        }
        // The array is emptied even without targets, so that text is dropped rather than kept for
        // a later one.
        this->setp(m_buffer, m_buffer + kSize);
    }

    C m_buffer[kSize];
    std::set<Target*> m_targets;
};

template <typename C>
class MultipleStream : public std::basic_ostream<C>
{
public:
    // The base is constructed before m_buffer exists, so it starts with null; setting the buffer
    // afterwards also clears the error state that null caused.
    MultipleStream() : std::basic_ostream<C>(nullptr) { this->rdbuf(&m_buffer); }

    MultipleStreamBuffer<C>& GetBuffer() { return m_buffer; }

private:
    MultipleStreamBuffer<C> m_buffer;
};

} // namespace Helpers
} // namespace Korvane
