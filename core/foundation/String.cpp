/*
 * Implements a string class over a heap-allocated std::basic_string that each object owns alone,
 * for wide, char and unsigned char units. Lengths and positions are narrowed to 32 bits on the way
 * out. Replacing operations build the new value first and then swap it in, so an exception leaves
 * the old text intact. Ordering, hashing and URL encoding share helpers that first turn a unit
 * into an unsigned number.
 */
#include <Korvane/String.h>

#include <algorithm>
#include <stdexcept>

namespace Korvane {

namespace {

// Units compare and hash as unsigned values, except that char hashes as its signed value widened.
template <typename T>
uint32_t UnsignedUnit(T unit)
{
    // Going through the unsigned type of the same width matters: char 0xE9 gives 0xE9, where a
    // direct cast of a signed char would give 0xFFFFFFE9.
    return static_cast<uint32_t>(static_cast<typename std::make_unsigned<T>::type>(unit));
}

template <typename T>
uint32_t HashUnit(T unit)
{
    return UnsignedUnit(unit);
}

// Byte 0xE9 hashes as 0xFFFFFFE9 here but as 0xE9 in an unsigned char string, so equal bytes from
// 0x80 up can hash differently in the two types.
template <>
uint32_t HashUnit<char>(char unit)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(unit)));
}

// The first differing unit decides; otherwise the shorter string comes first, so "ab" is below
// "abc". Unsigned comparison puts char 0xE9 after 'z'.
template <typename T>
int Compare(const std::basic_string<T>& a, const std::basic_string<T>& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const uint32_t x = UnsignedUnit(a[i]);
        const uint32_t y = UnsignedUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Not found becomes the same value that GetNPos returns, so callers can compare the two.
uint32_t ToPosition(std::size_t position)
{
    return position == std::string::npos ? 0xFFFFFFFFu : static_cast<uint32_t>(position);
}

// Works unit by unit: "a b/c" becomes "a+b%2Fc", since '/' is 0x2F and its two halves index kHex
// at 2 and 15.
template <typename T>
std::basic_string<T> Encode(const std::basic_string<T>& source)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::basic_string<T> out;
    out.reserve(source.size());
    for (T unit : source) {
        const uint32_t value = UnsignedUnit(unit);
        const bool plain = (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z') ||
                           (value >= '0' && value <= '9') || value == '-' || value == '.' || value == '_';
        if (value == ' ') {
            out += static_cast<T>('+');
        } else if (plain || value > 0xFF) {
            // A unit above 0xFF cannot fit two hex digits; it is copied, which the decoder copies back.
            out += unit;
        } else {
            out += static_cast<T>('%');
            out += static_cast<T>(kHex[value >> 4]);
            out += static_cast<T>(kHex[value & 0x0F]);
        }
    }
    return out;
}

} // namespace

template <typename T>
BasicString<T>::BasicString() : m_string(new std::basic_string<T>())
{
}

// The text must be zero-terminated and not null, as basic_string requires.
template <typename T>
BasicString<T>::BasicString(const T* text) : m_string(new std::basic_string<T>(text))
{
}

template <typename T>
BasicString<T>::BasicString(const BasicString& other) : m_string(new std::basic_string<T>(*other.m_string))
{
}

template <typename T>
BasicString<T>::~BasicString()
{
    delete m_string;
}

// Gives a string of exactly one unit, even when that unit is zero.
template <typename T>
BasicString<T>& BasicString<T>::operator=(T unit)
{
    m_string->assign(1, unit);
    return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator=(const T* text)
{
    return Assign(text);
}

template <typename T>
BasicString<T>& BasicString<T>::operator=(const BasicString& other)
{
    return Assign(other);
}

// The copy is complete before the old text is released, so text may point into this very string.
template <typename T>
BasicString<T>& BasicString<T>::Assign(const T* text)
{
    std::basic_string<T> copy(text);
    m_string->swap(copy);
    return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::Assign(const BasicString& other)
{
    if (this != &other) {
        std::basic_string<T> copy(*other.m_string);
        m_string->swap(copy);
    }
    return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator+=(T unit)
{
    *m_string += unit;
    return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator+=(const T* text)
{
    *m_string += text;
    return *this;
}

template <typename T>
BasicString<T>& BasicString<T>::operator+=(const BasicString& other)
{
    *m_string += *other.m_string;
    return *this;
}

// The index is not checked and must be below the length.
template <typename T>
T& BasicString<T>::operator[](uint32_t index)
{
    return (*m_string)[index];
}

template <typename T>
const T& BasicString<T>::operator[](uint32_t index) const
{
    return (*m_string)[index];
}

template <typename T>
bool BasicString<T>::operator==(const BasicString& other) const
{
    return *m_string == *other.m_string;
}

template <typename T>
bool BasicString<T>::operator!=(const BasicString& other) const
{
    return *m_string != *other.m_string;
}

template <typename T>
bool BasicString<T>::operator<(const BasicString& other) const
{
    return Compare(*m_string, *other.m_string) < 0;
}

template <typename T>
bool BasicString<T>::operator>(const BasicString& other) const
{
    return Compare(*m_string, *other.m_string) > 0;
}

template <typename T>
bool BasicString<T>::operator<=(const BasicString& other) const
{
    return Compare(*m_string, *other.m_string) <= 0;
}

template <typename T>
bool BasicString<T>::operator>=(const BasicString& other) const
{
    return Compare(*m_string, *other.m_string) >= 0;
}

template <typename T>
BasicString<T> BasicString<T>::SubStr(uint32_t start, uint32_t count) const
{
    BasicString result;
    SubStr(result, start, count);
    return result;
}

// A count of 0 means "up to the end". A start beyond the length throws std::out_of_range; a start
// equal to it gives an empty string. The part is built before the swap, so out may be this string
// itself.
template <typename T>
void BasicString<T>::SubStr(BasicString& out, uint32_t start, uint32_t count) const
{
    std::basic_string<T> part = m_string->substr(start, count == 0 ? std::basic_string<T>::npos : count);
    out.m_string->swap(part);
}

// Each step mixes in the previous hash, so the order of units matters. An empty string gives 0,
// and "a" gives 0x61 + 0x9E3779B9 = 0x9E377A1A.
template <typename T>
uint32_t BasicString<T>::GetHash() const
{
    uint32_t h = 0;
    for (T unit : *m_string)
        h ^= HashUnit(unit) + 0x9E3779B9u + (h << 6) + (h >> 2);
    return h;
}

// The pointer is valid until the string is changed or destroyed. A zero inside the text ends it
// early for C functions, while GetLength counts on.
template <typename T>
const T* BasicString<T>::GetCStr() const
{
    return m_string->c_str();
}

template <typename T>
bool BasicString<T>::IsEmpty() const
{
    return m_string->empty();
}

template <typename T>
uint32_t BasicString<T>::GetLength() const
{
    return static_cast<uint32_t>(m_string->size());
}

template <typename T>
void BasicString<T>::Clear()
{
    m_string->clear();
}

template <typename T>
uint32_t BasicString<T>::Find(const BasicString& needle) const
{
    return ToPosition(m_string->find(*needle.m_string));
}

template <typename T>
uint32_t BasicString<T>::Find(const T* needle) const
{
    return ToPosition(m_string->find(needle));
}

template <typename T>
uint32_t BasicString<T>::Find(T unit) const
{
    return ToPosition(m_string->find(unit));
}

template <typename T>
void BasicString<T>::EncodeUrl()
{
    std::basic_string<T> encoded = Encode(*m_string);
    m_string->swap(encoded);
}

template <typename T>
BasicString<T> BasicString<T>::EncodeUrlClone() const
{
    BasicString result;
    std::basic_string<T> encoded = Encode(*m_string);
    result.m_string->swap(encoded);
    return result;
}

// Exchanges only the two pointers, so no text is copied and nothing can throw.
template <typename T>
void BasicString<T>::Swap(BasicString& other)
{
    std::swap(m_string, other.m_string);
}

template <typename T>
uint32_t BasicString<T>::GetNPos()
{
    return 0xFFFFFFFFu;
}

// The member templates are defined in this source file, so each unit type in use needs an
// instantiation here.
template class BasicString<wchar_t>;
template class BasicString<char>;
template class BasicString<unsigned char>;

} // namespace Korvane
