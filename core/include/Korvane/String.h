#pragma once

#include <Korvane/Export.h>

#include <cstdint>
#include <string>

namespace Korvane {

// A string whose storage is created, changed and freed only by the core library: every member is an
// out-of-line export, so a client compiles nothing but the one-pointer layout.
// Instances: wchar_t (text, one code point per unit on Linux), char (the locale's "ANSI" character set)
// and unsigned char (UTF-8 bytes).
template <typename T>
class KORVANE_API BasicString
{
public:
    typedef T CharType;

    BasicString();
    BasicString(const T* text);
    BasicString(const BasicString& other);
    ~BasicString();

    BasicString& operator=(T unit);
    BasicString& operator=(const T* text);
    BasicString& operator=(const BasicString& other);
    BasicString& Assign(const T* text);
    BasicString& Assign(const BasicString& other);

    BasicString& operator+=(T unit);
    BasicString& operator+=(const T* text);
    BasicString& operator+=(const BasicString& other);

    T& operator[](uint32_t index);
    const T& operator[](uint32_t index) const;

    bool operator==(const BasicString& other) const;
    bool operator!=(const BasicString& other) const;
    bool operator<(const BasicString& other) const;
    bool operator>(const BasicString& other) const;
    bool operator<=(const BasicString& other) const;
    bool operator>=(const BasicString& other) const;

    // A count of 0 means "up to the end"; a start beyond the length throws std::out_of_range.
    BasicString SubStr(uint32_t start, uint32_t count) const;
    void SubStr(BasicString& out, uint32_t start, uint32_t count) const;

    uint32_t GetHash() const;
    const T* GetCStr() const;
    bool IsEmpty() const;
    uint32_t GetLength() const;
    void Clear();

    uint32_t Find(const BasicString& needle) const;
    uint32_t Find(const T* needle) const;
    uint32_t Find(T unit) const;

    void EncodeUrl();
    BasicString EncodeUrlClone() const;

    void Swap(BasicString& other);

    // 4294967295 for every instance, whatever the width of std::basic_string's own npos.
    static uint32_t GetNPos();

private:
    std::basic_string<T>* m_string;
};

extern template class KORVANE_API BasicString<wchar_t>;
extern template class KORVANE_API BasicString<char>;
extern template class KORVANE_API BasicString<unsigned char>;

typedef BasicString<wchar_t> WideString;
typedef BasicString<char> AnsiString;
typedef BasicString<unsigned char> Utf8String;

// Each conversion replaces the output only when it succeeded whole, and returns it. Units the target
// cannot hold are substituted (U+FFFD for broken UTF-8, '?' for characters the ANSI set lacks).
KORVANE_API Utf8String& ConvertString(const WideString& source, Utf8String& out);
KORVANE_API WideString& ConvertString(const Utf8String& source, WideString& out);
KORVANE_API AnsiString& ConvertString(const WideString& source, AnsiString& out);
KORVANE_API WideString& ConvertString(const AnsiString& source, WideString& out);
KORVANE_API AnsiString& ConvertString(const Utf8String& source, AnsiString& out);
KORVANE_API Utf8String& ConvertString(const AnsiString& source, Utf8String& out);

inline AnsiString ConvertString(const wchar_t* source)
{
    AnsiString out;
    return ConvertString(WideString(source), out);
}

inline AnsiString ConvertString(const WideString& source)
{
    AnsiString out;
    return ConvertString(source, out);
}

inline WideString ConvertString(const char* source)
{
    WideString out;
    return ConvertString(AnsiString(source), out);
}

} // namespace Korvane
