/*
 * Checks how the parameters behind a resource identifier are split, matched, decoded and stored,
 * and how proxy passwords are removed from it. A ParameterIterator walks the tokens, ReadParameter
 * hands the values of a matching key to a setter, and the setter decodes or converts them. Most
 * tests are tables of inputs with the expected value or the exact text of the
 * InvalidLinkException. Two helpers turn that exception into a string, so that success and failure
 * can be compared in the same way.
 */
#include <Korvane/ResourceIdentifierParameters.h>
#include <Korvane/ResourceIdentifierRedaction.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

using namespace Korvane;
using namespace Korvane::Helpers;

namespace {

// The values a read hands over, or the text it failed with.
struct ReadOutcome
{
    std::vector<std::wstring> values;
    std::wstring failure;
};

// Steps over the token in front of the first separator, the address itself, and reads from there.
// Values collected before a failure are kept: "host:80?adapter=x&foo" read as repeatable gives
// both the value "x" and a failure text.
ReadOutcome ReadAfterFirstToken(const std::wstring& text, const wchar_t* key, bool repeatable)
{
    ReadOutcome outcome;
    ParameterIterator position(text);
    ++position;
    try {
        ReadParameter(position, key, [&](const ParameterRange& value) { outcome.values.emplace_back(value.begin(), value.end()); },
                      repeatable);
    } catch (const InvalidLinkException& failure) {
        outcome.failure = failure.GetWhat();
    }
    return outcome;
}

// Binds the setter to the target, then gives it the whole value as one range. An empty result
// means that nothing was thrown; the target belongs to the caller, who can check afterwards
// whether it was changed.
template <typename Setter, typename Target>
std::wstring FailureOfSetter(Setter makeSetter, Target& target, const std::wstring& value)
{
    try {
        makeSetter(target)(ParameterRange(value.begin(), value.end()));
    } catch (const InvalidLinkException& failure) {
        return failure.GetWhat();
    }
    return std::wstring();
}

} // namespace

TEST(ParameterIterator, QuestionMarkAndAmpersandSeparateAlikeAndEmptyTokensCount)
{
    struct Row
    {
        std::wstring text;
        std::vector<std::wstring> tokens;
    } rows[] = {
        {L"a?b&c", {L"a", L"b", L"c"}}, {L"a&b?c", {L"a", L"b", L"c"}}, {L"a?b?c", {L"a", L"b", L"c"}},
        {L"a??b", {L"a", L"", L"b"}},   {L"a?", {L"a", L""}},           {L"a", {L"a"}},
    };
    for (const Row& row : rows) {
        std::vector<std::wstring> tokens;
        // A separator at the very end still opens one more token: "a?" gives "a" and an empty one,
        // while "a" gives a single token.
        for (ParameterIterator position(row.text); !position.IsEnd(); ++position)
            tokens.emplace_back(position.GetToken().begin(), position.GetToken().end());
        EXPECT_EQ(tokens, row.tokens) << row.text;
    }
}

TEST(ParameterIterator, CopiesKeepTheirOwnPosition)
{
    const std::wstring text(L"h:1?adapter=x&certificate=c");
    ParameterIterator position(text);
    ++position;
    // After the copy moves on, it stands on "certificate=c", the last token, while the original
    // must still be on "adapter=x".
    ParameterIterator copy(position);
    ++copy;
    EXPECT_EQ(std::wstring(position.GetToken().begin(), position.GetToken().end()), L"adapter=x");
    EXPECT_TRUE(copy.IsLast());
    EXPECT_FALSE(position.IsLast());
}

TEST(ReadParameter, FindsValuesOrFailsWithTheTextOfTheFirstBadToken)
{
    // A read that isn't repeatable stops at its first match, so a malformed token behind it goes
    // unnoticed; a repeatable read, or one that finds no match, goes on and fails there. The text
    // depends on the place: "foo" as the last token is a wrong format, but with another token
    // behind it a missing value. An empty value fails only under the key that was asked for, and a
    // value ends at a second "=", so "adapter=a=b" gives "a".
    struct Row
    {
        std::wstring text;
        const wchar_t* key;
        bool repeatable;
        std::vector<std::wstring> values;
        std::wstring failure;
    } rows[] = {
        {L"host:80?adapter=x&Adapter=y", L"adapter", false, {L"x"}, L""},
        {L"host:80?adapter=x&Adapter=y", L"ADAPTER", true, {L"x", L"y"}, L""},
        {L"host:80?remote_certificate=a&certificate=c&remote_certificate=b", L"remote_certificate", true, {L"a", L"b"}, L""},
        {L"host:80?foo", L"adapter", false, {}, L"Wrong parameter format"},
        {L"host:80?foo&adapter=x", L"adapter", false, {}, L"Could not get parameter value"},
        {L"host:80?adapter=x&foo", L"adapter", false, {L"x"}, L""},
        {L"host:80?adapter=x&foo", L"certificate", false, {}, L"Wrong parameter format"},
        {L"host:80?adapter=x&foo", L"adapter", true, {L"x"}, L"Wrong parameter format"},
        {L"host:80?", L"adapter", false, {}, L"Could not get parameter value"},
        {L"host:80?&adapter=x", L"adapter", false, {}, L"Could not get parameter value"},
        {L"host:80", L"adapter", false, {}, L""},
        {L"host:80?adapter=", L"adapter", false, {}, L"Could not get parameter value"},
        {L"host:80?adapter=", L"certificate", false, {}, L""},
        {L"host:80?adapter=a=b", L"adapter", false, {L"a"}, L""},
        {L"host:80?=x&adapter=y", L"adapter", false, {L"y"}, L""},
        {L"host:80?adapterx=1", L"adapter", false, {}, L""},
        // Values are handed over still encoded: decoding is the setter's business.
        {L"host:80?adapter=a%20b", L"adapter", false, {L"a%20b"}, L""},
    };
    for (const Row& row : rows) {
        const ReadOutcome outcome = ReadAfterFirstToken(row.text, row.key, row.repeatable);
        EXPECT_EQ(outcome.values, row.values) << row.text << L" " << row.key;
        EXPECT_EQ(outcome.failure, row.failure) << row.text << L" " << row.key;
    }
}

TEST(ReadParameter, KeysFoldOnlyAsciiLettersWhateverTheLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved(previous ? previous : "C");
    // Turkish rules lower "I" to a dotless letter, which would break a match of CERTIFICATE that
    // relied on the locale. Where that locale isn't installed, C.UTF-8 still pairs the two
    // accented letters below, so the second check keeps its point.
    if (std::setlocale(LC_ALL, "tr_TR.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(ReadAfterFirstToken(L"h:1?CERTIFICATE=c", L"certificate", false).values, std::vector<std::wstring>{L"c"});
    EXPECT_TRUE(ReadAfterFirstToken(L"h:1?\u00c4dapter=c", L"\u00e4dapter", false).values.empty());
    // The locale belongs to the whole process, so later tests would run under the changed one.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(DecodeUrl, DecodesPlusAndHexPairsAndCopiesBrokenEscapes)
{
    // A percent sign without two hex digits behind it is copied alone and decoding goes on with
    // the next character: "%%41" gives "%A", and "%+" gives a percent sign and a space. Each
    // decoded byte becomes one wide character, so %C3%A9 yields two and is not joined as UTF-8.
    // The %00 row states its length because a plain literal would end at the null character.
    struct Row
    {
        std::wstring encoded;
        std::wstring decoded;
    } rows[] = {
        {L"a+b%7Ec", L"a b~c"},      {L"%41%4a", L"AJ"},  {L"100%", L"100%"}, {L"%4", L"%4"},
        {L"%zz", L"%zz"},            {L"%%41", L"%A"},    {L"%+", L"% "},     {L"%C3%A9", L"\u00c3\u00a9"},
        {L"%00x", std::wstring(L"\0x", 2)}, {L"", L""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(DecodeUrl(row.encoded), row.decoded) << row.encoded;
        EXPECT_EQ(DecodeUrl(ParameterRange(row.encoded.begin(), row.encoded.end())), row.decoded) << row.encoded;
    }
}

TEST(TextSetters, DecodeAndReplaceOrAppend)
{
    const std::wstring text(L"h:1?name=a+b&remote=x%26y&remote=z");
    ParameterIterator position(text);
    ++position;

    std::wstring standard(L"before");
    BasicString<wchar_t> exported(L"before");
    // All the reads start from the same position, and "name" is found twice, so a read must leave
    // the caller's iterator where it was.
    ReadParameter(position, L"name", SetTextParameter(standard), false);
    ReadParameter(position, L"name", SetTextParameter(exported), false);
    EXPECT_EQ(standard, L"a b");
    EXPECT_EQ(std::wstring(exported.GetCStr()), L"a b");

    Collection<BasicString<wchar_t>> remotes;
    // An element that is already there shows that the setter appends: it stays at index 0 and the
    // two values follow. Tokens are split before decoding, so the %26 in the first value becomes
    // "&" without starting a new parameter.
    remotes.Append(L"kept");
    ReadParameter(position, L"remote", AppendTextParameter(remotes), true);
    ASSERT_EQ(remotes.GetSize(), 3u);
    EXPECT_EQ(std::wstring(remotes[1].GetCStr()), L"x&y");
    EXPECT_EQ(std::wstring(remotes[2].GetCStr()), L"z");
}

TEST(TextSetters, AbsentKeyOrFailedReadLeavesTheTargetUntouched)
{
    for (const std::wstring text : {L"h:1?other=1", L"h:1?name=&x=1", L"h:1?bad"}) {
        ParameterIterator position(text);
        ++position;
        std::wstring target(L"before");
        // The first text has no such key and passes quietly, while the other two throw. The
        // exception is swallowed because only the target matters here.
        try {
            ReadParameter(position, L"name", SetTextParameter(target), false);
        } catch (const InvalidLinkException&) {
        }
        EXPECT_EQ(target, L"before") << text;
    }
}

TEST(SetTypedParameter, TakesOnlyOneDecimalNumberThatFits)
{
    struct Row
    {
        std::wstring value;
        bool accepted;
        uint16_t number;
    } rows[] = {
        {L"65535", true, 65535}, {L"0", true, 0},   {L"007", true, 7}, {L"65536", false, 0}, {L"12a", false, 0},
        {L"", false, 0},         {L"-1", false, 0}, {L"+1", false, 0}, {L" 1", false, 0},    {L"1 ", false, 0},
    };
    for (const Row& row : rows) {
        // No row expects 4242, so a refused value that was stored anyway, even as 0, would show.
        uint16_t target = 4242;
        const std::wstring failure = FailureOfSetter(SetTypedParameter<uint16_t>, target, row.value);
        if (row.accepted) {
            EXPECT_EQ(failure, L"") << row.value;
            EXPECT_EQ(target, row.number) << row.value;
        } else {
            EXPECT_EQ(failure, L"Could not get typed parameter value") << row.value;
            EXPECT_EQ(target, 4242) << row.value;
        }
    }

    int32_t signedTarget = 0;
    EXPECT_EQ(FailureOfSetter(SetTypedParameter<int32_t>, signedTarget, L"-12"), L"");
    EXPECT_EQ(signedTarget, -12);
    // One more than the largest int32_t. This value and the lone minus sign must both leave the
    // earlier -12 in place.
    EXPECT_EQ(FailureOfSetter(SetTypedParameter<int32_t>, signedTarget, L"2147483648"), L"Could not get typed parameter value");
    EXPECT_EQ(FailureOfSetter(SetTypedParameter<int32_t>, signedTarget, L"-"), L"Could not get typed parameter value");
    EXPECT_EQ(signedTarget, -12);
}

TEST(SetBoolParameter, TakesTrueOrFalseInAnyCaseOnly)
{
    struct Row
    {
        std::wstring value;
        bool accepted;
        bool result;
    } rows[] = {
        {L"TRUE", true, true}, {L"False", true, false}, {L"true", true, true}, {L"yes", false, false},
        {L"1", false, false},  {L" true", false, false}, {L"", false, false},
    };
    for (const Row& row : rows) {
        // Trying both start values shows that an accepted text really writes: "TRUE" on a target
        // that is already true would pass even if nothing were stored.
        for (const bool before : {true, false}) {
            bool target = before;
            const std::wstring failure = FailureOfSetter(SetBoolParameter, target, row.value);
            EXPECT_EQ(failure, row.accepted ? L"" : L"Could not get parameter value with boolean type") << row.value;
            EXPECT_EQ(target, row.accepted ? row.result : before) << row.value;
        }
    }
}

TEST(ReadHostAndPort, ReadsTheWholeTokenAndSaturatesThePort)
{
    // Port 0 stands for the wildcard, so "*" and "0" both read as 0, and with wildcards refused
    // "00" is turned down just like "*". A port that is too large becomes 65535 instead of
    // failing, unlike in SetTypedParameter, and twenty nines must not wrap round to a smaller
    // number. Leading zeros are plain decimal: "080" is 80.
    struct Row
    {
        std::wstring text;
        Wildcards wildcards;
        std::wstring host;
        uint16_t port;
        std::wstring failure;
    } rows[] = {
        {L"*:*", Wildcards::ALLOWED, L"*", 0, L""},
        {L"h:70000", Wildcards::ALLOWED, L"h", 65535, L""},
        {L"h:99999999999999999999", Wildcards::ALLOWED, L"h", 65535, L""},
        {L"h:080", Wildcards::ALLOWED, L"h", 80, L""},
        {L":80", Wildcards::ALLOWED, L"", 80, L""},
        {L"h:0", Wildcards::ALLOWED, L"h", 0, L""},
        {L"[::1]:80", Wildcards::ALLOWED, L"", 0, L"Format is invalid"},
        {L"h:80:1", Wildcards::ALLOWED, L"", 0, L"Format is invalid"},
        {L"h80", Wildcards::ALLOWED, L"", 0, L"Format is invalid"},
        {L"h:", Wildcards::ALLOWED, L"", 0, L"Format is invalid"},
        {L"h:8a", Wildcards::ALLOWED, L"", 0, L"Format is invalid"},
        {L"h:**", Wildcards::ALLOWED, L"", 0, L"Format is invalid"},
        {L"p:3128", Wildcards::REFUSED, L"p", 3128, L""},
        {L"*:1", Wildcards::REFUSED, L"", 0, L"Could not parse resource identifier"},
        {L"p:*", Wildcards::REFUSED, L"", 0, L"Could not parse resource identifier"},
        {L"p:00", Wildcards::REFUSED, L"", 0, L"Could not parse resource identifier"},
        {L"p:x", Wildcards::REFUSED, L"", 0, L"Format is invalid"},
    };
    for (const Row& row : rows) {
        try {
            const HostAndPort read = ReadHostAndPort(row.text, row.wildcards);
            // Reaching this line means that nothing was thrown, so a row that expects a failure
            // fails here. In the same way a row with an empty text fails in the handler if the
            // read throws.
            EXPECT_EQ(row.failure, L"") << row.text;
            EXPECT_EQ(read.host, row.host) << row.text;
            EXPECT_EQ(read.port, row.port) << row.text;
        } catch (const InvalidLinkException& failure) {
            EXPECT_EQ(std::wstring(failure.GetWhat()), row.failure) << row.text;
        }
    }
}

TEST(RedactProxyPasswords, DropsOnlyThePasswordsOfProxies)
{
    // The password goes together with its colon, even when it is empty: "u:@p:1" becomes "u@p:1".
    // An escaped %3A belongs to the user name and stays, the key matches in any case, and without
    // an "@" the colon belongs to the port. Credentials outside a proxy parameter are left as they
    // are.
    struct Row
    {
        std::wstring identifier;
        std::wstring redacted;
    } rows[] = {
        {L"tcp://h:1?proxy=http://u:secret@p:8080", L"tcp://h:1?proxy=http://u@p:8080"},
        {L"tcp://h:1?proxy=http://u%3Ax:p%40w%3A@p:1&PROXY=http://v:s2@q:2&proxy=http://w@r:3",
         L"tcp://h:1?proxy=http://u%3Ax@p:1&PROXY=http://v@q:2&proxy=http://w@r:3"},
        {L"tcp://h:1?proxy=http://u:@p:1", L"tcp://h:1?proxy=http://u@p:1"},
        {L"tcp://h:1?proxy=http://p:8080", L"tcp://h:1?proxy=http://p:8080"},
        {L"tcp://user:pw@h:1?certificate=a:b@c", L"tcp://user:pw@h:1?certificate=a:b@c"},
        {L"pipe://name", L"pipe://name"},
        {L"", L""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RedactProxyPasswords(row.identifier), row.redacted) << row.identifier;
}
