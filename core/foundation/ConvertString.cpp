/*
 * Converts text between wide, UTF-8 and ANSI strings with the platform's codec functions. Replace
 * does the work for the direct conversions, while UTF-8 and ANSI reach each other in two steps
 * through a wide string. Each overload returns the `out` it was given.
 */
#include <Korvane/String.h>

#include <Korvane/Platform/TextCodec.h>

namespace Korvane {

namespace {

// Swapping a complete result in keeps the output untouched when anything throws on the way.
template <typename S, typename T, typename Convert>
BasicString<T>& Replace(const BasicString<S>& source, BasicString<T>& out, Convert convert)
{
    // An empty source never reaches the codec; it just empties the output.
    if (source.IsEmpty()) {
        out.Clear();
        return out;
    }
    const auto converted = convert(source.GetCStr(), source.GetLength());
    BasicString<T> result(reinterpret_cast<const T*>(converted.c_str()));
    out.Swap(result);
    return out;
}

} // namespace

Utf8String& ConvertString(const WideString& source, Utf8String& out)
{
    return Replace(source, out, Platform::WideToUtf8);
}

WideString& ConvertString(const Utf8String& source, WideString& out)
{
    return Replace(source, out, Platform::Utf8ToWide);
}

AnsiString& ConvertString(const WideString& source, AnsiString& out)
{
    return Replace(source, out, Platform::WideToAnsi);
}

WideString& ConvertString(const AnsiString& source, WideString& out)
{
    return Replace(source, out, Platform::AnsiToWide);
}

AnsiString& ConvertString(const Utf8String& source, AnsiString& out)
{
    WideString text;
    // This step writes only to the local `text`, so if it throws, `out` keeps its former value.
    ConvertString(source, text);
    return ConvertString(text, out);
}

Utf8String& ConvertString(const AnsiString& source, Utf8String& out)
{
    WideString text;
    ConvertString(source, text);
    return ConvertString(text, out);
}

} // namespace Korvane
