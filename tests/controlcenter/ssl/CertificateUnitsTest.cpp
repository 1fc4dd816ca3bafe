/*
 * Checks the helpers behind the certificate dialogs without opening a window or starting a
 * service: text and time conversion, chosen files, sorting and stored column settings, import
 * routing, the country code field and the question asked on closing. Several tests walk a table of
 * rows and put the row's name or input into the failure message. Row and ModeOf prepare inputs and
 * read back results, and MemoryConfig takes the place of stored settings, so each test starts from
 * an empty configuration. File tests work inside their own temporary folder.
 */
#include "CertificateListSettings.h"
#include "CertificateTexts.h"
#include "ChosenFiles.h"
#include "CloseConfirmation.h"
#include "CountryCodeFilter.h"

#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "SslTestLog.h"

#include <wx/fileconf.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <time.h>
#include <utility>
#include <vector>

using namespace KorvaneSsl;
using KorvaneTest::ReadFile;
using KorvaneTest::ScopedEnvironment;
using KorvaneTest::TempFolder;

namespace {

// The id is derived from the subject, so two rows with the same subject would share an id.
kors__SslCertificateShortInfo Row(const char* subject, const char* issuer, int64_t expires, bool isPrivate)
{
    kors__SslCertificateShortInfo row;
    row.id = std::wstring(L"id-") + wxString(subject).ToStdWstring();
    row.subjectCommonName = subject;
    row.issuerCommonName = issuer;
    row.validBeforeTimeUtc = static_cast<time_t>(expires);
    row.isPrivate = isPrivate;
    return row;
}

// The result of stat is not looked at: for a missing file the zeroed struct gives mode 0, which
// matches neither 0600 nor 0644. The mask drops the file type bits and keeps the permission,
// setuid, setgid and sticky bits.
mode_t ModeOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// An in-memory configuration: no file anywhere.
struct MemoryConfig : wxFileConfig
{
    // Style 0 matters: the default style of wxFileConfig asks for a local and a global file, which
    // would bring in settings from the machine running the test.
    MemoryConfig() : wxFileConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString, 0) {}
};

} // namespace

TEST(SslTexts, RecordTextsAreDecodedAsUtf8AndFieldsKeepToAscii)
{
    EXPECT_EQ(wxString::FromUTF8("M\xC3\xBCller"), FromRecordText("M\xC3\xBCller"));
    // The byte FF can't occur in UTF-8, so the whole text falls back to one character per byte and
    // FF becomes U+00FF.
    EXPECT_EQ(wxString(L"\u00FF!"), FromRecordText("\xFF!")) << "no UTF-8: one character per byte";
    // The replacement is per character, not per byte: the two bytes C3 BC are one character and
    // give one underscore.
    EXPECT_EQ("M_ller", ToAsciiField(wxString::FromUTF8("M\xC3\xBCller")));
    EXPECT_EQ("p\xC3\xA4sswort", ToPasswordBytes(wxString::FromUTF8("p\xC3\xA4sswort")));
    EXPECT_EQ("plain", ToPasswordBytes("plain"));
}

TEST(SslTexts, TimesAreLocalAnd64Bit)
{
    ScopedEnvironment zone("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ before any local time is formatted.
    tzset();
    // 946684800 is midnight UTC on 1 January 2000; Berlin is one hour ahead in winter, hence
    // 01:00.
    EXPECT_EQ("01.01.2000 01:00", FormatLocalTime(946684800, "%d.%m.%Y %H:%M"));
    // The value is above 2147483647, the largest signed 32-bit time, so a narrowed time would give
    // another date.
    EXPECT_EQ("31.01.2094", FormatLocalTime(3915763200LL, "%d.%m.%Y")) << "after 2038";
}

TEST(SslChosenFiles, OnlyRegularFilesUpToTheLimitAreRead)
{
    TempFolder temp;
    // The length is passed explicitly because the text begins with a NUL byte, where a plain
    // literal would end at once. It also shows that reading doesn't stop at a NUL.
    std::ofstream(temp.Child("small.cer"), std::ios::binary) << std::string("\0abc", 4);
    std::ofstream(temp.Child("limit"), std::ios::binary) << std::string(kMaxChosenFileSize, 'x');
    std::ofstream(temp.Child("large"), std::ios::binary) << std::string(kMaxChosenFileSize + 1, 'x');
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that doesn't
    // rule it out first would hang here. /dev/zero below is the opposite case: it opens at once
    // but never reaches an end.
    ASSERT_EQ(0, mkfifo(temp.Child("fifo").c_str(), 0600));
    const struct
    {
        std::string path;
        bool read;
        std::size_t size;
    } rows[] = {{temp.Child("small.cer"), true, 4},
                {temp.Child("limit"), true, kMaxChosenFileSize},
                {temp.Child("large"), false, 0},
                {temp.Child("fifo"), false, 0},
                {"/dev/zero", false, 0},
                {temp.GetPath(), false, 0},
                {temp.Child("missing"), false, 0}};
    for (const auto& row : rows) {
        std::string bytes = "unchanged";
        EXPECT_EQ(row.read, ReadChosenFile(wxString::FromUTF8(row.path), bytes)) << row.path;
        // On refusal the output must stay as it was, and "unchanged" has 9 characters.
        EXPECT_EQ(row.read ? row.size : 9u, bytes.size()) << row.path;
    }
}

TEST(SslChosenFiles, WritesReplaceWholeWithTheirModeAndFailuresLeaveTheOldFile)
{
    TempFolder temp;
    // The umask belongs to the whole process and affects the modes of new files, so it is fixed
    // here and put back at the end. The checks in between are all EXPECT, which lets a failing run
    // still reach that last line.
    const mode_t previous = umask(022);
    const std::string path = temp.Child("key.pem");
    // The old content is far longer than the new, so a write that didn't replace the whole file
    // would leave a tail of 'o' behind. The wider mode 0644 set next must likewise not survive the
    // write.
    std::ofstream(path) << std::string(5000, 'o');
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(WriteChosenFile(wxString::FromUTF8(path), "new", kSecretFileMode));
    EXPECT_EQ("new", ReadFile(path));
    EXPECT_EQ(0600u, ModeOf(path));
    EXPECT_TRUE(WriteChosenFile(wxString::FromUTF8(temp.Child("c.crt")), "cert", kPublicFileMode));
    EXPECT_EQ(0644u, ModeOf(temp.Child("c.crt")));

    mkdir(temp.Child("locked").c_str(), 0500);
    // Root may write into a folder of mode 0500, so this refusal can only be expected for other
    // users.
    if (geteuid() != 0)
        EXPECT_FALSE(WriteChosenFile(wxString::FromUTF8(temp.Child("locked/k.pem")), "x", kSecretFileMode));
    EXPECT_FALSE(WriteChosenFile(wxString::FromUTF8(temp.Child("missing/k.pem")), "x", kSecretFileMode));
    chmod(temp.Child("locked").c_str(), 0700);
    umask(previous);
}

TEST(SslChosenFiles, FileErrorsNameThePathInTheErrorLog)
{
    WxLogCapture log;
    // The %s is part of the path and must come out literally, which it would not if the path were
    // used as a format string.
    LogCouldNotOpen("/x/%s.cer");
    LogCouldNotSave("/y/z.pem");
    ASSERT_EQ(2u, log.Lines().size());
    EXPECT_EQ("Could not open /x/%s.cer.", KorvaneTest::MessageOf(log.Lines()[0]));
    EXPECT_EQ("Could not open \"/y/z.pem\" to save.", KorvaneTest::MessageOf(log.Lines()[1]));
    EXPECT_EQ(wxLOG_Error, log.Lines()[1].level);
}

TEST(SslCertificateList, RowsCompareByColumnAndDirection)
{
    const auto upperB = Row("B", "x", 10, false);
    // Cut to 32 bits, 4102444800 would turn into -192522496 and sort before 10, which the row
    // "times past 2038" would catch.
    const auto lowerA = Row("a", "y", 4102444800LL, true);  // 2100: past 2038
    const auto early = Row("c", "X", -5, false);
    const struct
    {
        const char* name;
        // The table refers to the three records above instead of copying them, so they must
        // outlive it.
        const kors__SslCertificateShortInfo& a;
        const kors__SslCertificateShortInfo& b;
        int column;
        bool ascending;
        int expected;
    } rows[] = {{"\"B\" before \"a\"", upperB, lowerA, COLUMN_SUBJECT, true, -1},
                {"descending swaps", upperB, lowerA, COLUMN_SUBJECT, false, 1},
                {"issuer bytes", upperB, early, COLUMN_ISSUER, true, 1},
                {"times past 2038", lowerA, upperB, COLUMN_EXPIRATION, true, 1},
                {"negative time first", early, upperB, COLUMN_EXPIRATION, true, -1},
                {"no key first", upperB, lowerA, COLUMN_PRIVATE, true, -1},
                {"no key last descending", upperB, lowerA, COLUMN_PRIVATE, false, 1},
                {"itself", lowerA, lowerA, COLUMN_SUBJECT, false, 0},
                {"equal keys", upperB, early, COLUMN_PRIVATE, true, 0}};
    for (const auto& row : rows) {
        const int result = CompareRows(row.a, row.b, row.column, row.ascending);
        // Only the sign of the result counts, so it is reduced to -1, 0 or 1. Texts compare by
        // byte: 'B' (0x42) comes before 'a' (0x61), and 'x' (0x78) after 'X' (0x58).
        EXPECT_EQ(row.expected, result < 0 ? -1 : (result > 0 ? 1 : 0)) << row.name;
    }
}

TEST(SslCertificateList, SortingTogglesOnlyTheSortedColumn)
{
    SortState state;
    // The second argument asks for a toggle. It applies to the first sort as well, so a flag that
    // starts as ascending is already descending after this call.
    EXPECT_TRUE(state.SortBy(COLUMN_SUBJECT, true));
    EXPECT_EQ(COLUMN_SUBJECT, state.sortedBy);
    EXPECT_FALSE(state.ascending[COLUMN_SUBJECT]) << "first sort descending with the default flags";
    state.SortBy(COLUMN_SUBJECT, true);
    EXPECT_TRUE(state.ascending[COLUMN_SUBJECT]);
    state.SortBy(COLUMN_EXPIRATION, true);
    EXPECT_FALSE(state.ascending[COLUMN_EXPIRATION]);
    EXPECT_TRUE(state.ascending[COLUMN_SUBJECT]) << "each column keeps its own direction";
    state.SortBy(COLUMN_EXPIRATION, false);
    EXPECT_FALSE(state.ascending[COLUMN_EXPIRATION]) << "a re-sort does not toggle";
    // The columns are 0 to 3. An index outside them is refused and leaves the current sort column
    // in place, as the last check shows.
    EXPECT_FALSE(state.SortBy(4, true));
    EXPECT_FALSE(state.SortBy(-1, true));
    EXPECT_EQ(COLUMN_EXPIRATION, state.sortedBy);
}

TEST(SslCertificateList, SortStateKeys)
{
    MemoryConfig config;
    SortState unsorted = ReadSortState(config);
    EXPECT_EQ(NOT_SORTED, unsorted.sortedBy);
    // Without a sort column the four directions are still written, but SortedBy is left out.
    WriteSortState(config, unsorted);
    EXPECT_FALSE(config.HasEntry("/CertificateList/Columns/Sort/SortedBy")) << "not written while unsorted";
    for (const char* name : {"SubjectCommonName", "IssuerCommonName", "ExpirationData", "Private"})
        EXPECT_TRUE(config.HasEntry(wxString("/CertificateList/Columns/Sort/Direction/") + name)) << name;

    SortState sorted;
    sorted.SortBy(COLUMN_ISSUER, true);
    sorted.ascending[COLUMN_PRIVATE] = true;
    WriteSortState(config, sorted);
    // The fallbacks here and on the next check differ from the expected values, so a missing entry
    // can't pass for a written one.
    EXPECT_EQ(1, config.ReadLong("/CertificateList/Columns/Sort/SortedBy", -1));
    EXPECT_TRUE(config.ReadBool("/CertificateList/Columns/Sort/Direction/Private", false));
    const SortState read = ReadSortState(config);
    EXPECT_EQ(COLUMN_ISSUER, read.sortedBy);
    EXPECT_EQ(sorted.ascending, read.ascending);

    // A stored column outside the valid range reads as not sorted, so it is never used as an index
    // into the directions.
    for (const long stored : {5L, -2L}) {
        config.Write("/CertificateList/Columns/Sort/SortedBy", stored);
        EXPECT_EQ(NOT_SORTED, ReadSortState(config).sortedBy) << stored;
    }
}

TEST(SslCertificateList, WidthsComeFromTheStoreOnlyForAFilledListAndOnlyDraggedOnesAreWritten)
{
    MemoryConfig config;
    // The extra parentheses keep the commas in the braces from being taken as separate macro
    // arguments. Only the expiration column depends on the flag: 120 for an empty list, and for a
    // filled one the stored width or else 210.
    EXPECT_EQ((ColumnWidths{200, 200, 120, 100}), ChooseColumnWidths(config, false));
    EXPECT_EQ((ColumnWidths{200, 200, 210, 100}), ChooseColumnWidths(config, true));
    config.Write("/CertificateList/Columns/Width/ExpirationData", 333L);
    EXPECT_EQ((ColumnWidths{200, 200, 120, 100}), ChooseColumnWidths(config, false));
    EXPECT_EQ((ColumnWidths{200, 200, 333, 100}), ChooseColumnWidths(config, true));

    MemoryConfig written;
    WriteColumnWidths(written, ColumnWidths{11, 22, 33, 44}, {{false, true, false, true}});
    EXPECT_FALSE(written.HasEntry("/CertificateList/Columns/Width/SubjectCommonName"));
    EXPECT_EQ(22, written.ReadLong("/CertificateList/Columns/Width/IssuerCommonName", 0));
    EXPECT_FALSE(written.HasEntry("/CertificateList/Columns/Width/ExpirationData"));
    // The count includes all subgroups. The fourth column is marked as dragged too, yet only the
    // issuer width is expected in the store.
    EXPECT_EQ(1u, written.GetNumberOfEntries(true));
}

TEST(SslCertificateList, ImportRouting)
{
    // Only the last extension decides, in any letter case: cer and crt mean X509, and everything
    // else goes to Pkcs12. So "/a/cer", which has no extension, and "/a/b.cer.bak" are both
    // Pkcs12.
    const std::pair<const char*, ImportKind> rows[] = {
        {"/a/b.cer", ImportKind::X509},    {"/a/b.CER", ImportKind::X509},   {"/a/b.Crt", ImportKind::X509},
        {"/a/b.crt", ImportKind::X509},    {"/a/b.pem", ImportKind::Pkcs12}, {"/a/b.P12", ImportKind::Pkcs12},
        {"/a/b.pfx", ImportKind::Pkcs12}, {"/a/b", ImportKind::Pkcs12},     {"/a/cer", ImportKind::Pkcs12},
        {"/a/b.cer.bak", ImportKind::Pkcs12}};
    for (const auto& row : rows)
        EXPECT_EQ(row.second, RouteImport(row.first)) << row.first;
}

TEST(SslCountryCode, TheFilterKeepsTwoLettersUpperCase)
{
    // Restore is expected exactly where the resulting text differs from the typed one, be it only
    // in case. Refused input brings back the last valid text with the caret one step back, kept
    // within that text: "D-" with caret 5 gives 4, which is cut to 1 for "D", and "3" with caret 0
    // stays at 0.
    const struct
    {
        const char* text;
        long insertion;
        const char* lastValid;
        const char* expected;
        long expectedInsertion;
        bool restore;
    } rows[] = {{"d", 1, "", "D", 1, true},   {"D3", 2, "D", "D", 1, true},   {"De", 2, "D", "DE", 2, true},
                {"DE", 2, "D", "DE", 2, false}, {"1x", 2, "FR", "FR", 1, true}, {"3", 0, "", "", 0, true},
                {"", 0, "D", "", 0, false},     {"D-", 5, "D", "D", 1, true},   {"\xC3\xBC", 1, "A", "A", 0, true}};
    for (const auto& row : rows) {
        const CountryCodeEdit edit = FilterCountryCode(wxString::FromUTF8(row.text), row.insertion, row.lastValid);
        EXPECT_EQ(row.expected, edit.text) << row.text;
        EXPECT_EQ(row.expectedInsertion, edit.insertionPoint) << row.text;
        EXPECT_EQ(row.restore, edit.restore) << row.text;
    }
}

TEST(SslResultClose, TheConfirmationTable)
{
    using Answers = std::vector<bool>;
    // Each entry of installs is one call of Confirm on the same object, and answers are used up
    // one per question, not one per call. In "a Yes sticks" three calls therefore need a single
    // answer. An empty expected text means that the text isn't compared.
    const struct
    {
        const char* name;
        ResultMode mode;
        bool keySaved;
        std::vector<bool> installs;
        Answers answers;
        std::vector<std::pair<std::string, std::string>> asked;
        std::vector<bool> results;
    } rows[] = {
        {"certificate Cancel asks only about installing", ResultMode::Certificate, false, {false}, {true},
         {{"Close", "The certificate was not installed. Are you sure you want to close?"}}, {true}},
        {"certificate Cancel with the key saved still asks", ResultMode::Certificate, true, {false}, {false},
         {{"Close", "The certificate was not installed. Are you sure you want to close?"}}, {false}},
        {"Install with the key unsaved", ResultMode::Certificate, false, {true, true}, {false, true},
         {{"Install", "The private key is not saved. Are you sure you want to close?"},
          {"Install", "The private key is not saved. Are you sure you want to close?"}},
         {false, true}},
        {"Install with the key saved asks nothing", ResultMode::Certificate, true, {true}, {}, {}, {true}},
        {"a Yes sticks", ResultMode::Certificate, false, {false, true, false}, {true}, {{"Close", ""}}, {true, true, true}},
        {"request asks about the key", ResultMode::Request, false, {true, false}, {false, true},
         {{"Close", "The private key is not saved. Are you sure you want to close?"},
          {"Close", "The private key is not saved. Are you sure you want to close?"}},
         {false, true}},
        {"request with the key saved", ResultMode::Request, true, {false}, {}, {}, {true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CloseConfirmation confirmation(row.mode);
        if (row.keySaved)
            confirmation.SetKeySaved();
        std::vector<std::pair<std::string, std::string>> asked;
        std::size_t answer = 0;
        const auto ask = [&](const wxString& caption, const wxString& text) {
            asked.emplace_back(caption.utf8_string(), text.utf8_string());
            // A question beyond the prepared answers gets a No, and the comparison of the question
            // counts below reports it.
            return answer < row.answers.size() ? bool(row.answers[answer++]) : false;
        };
        std::vector<bool> results;
        for (const bool install : row.installs)
            results.push_back(confirmation.Confirm(install, ask));
        EXPECT_EQ(row.results, results);
        // This must stop the test on a mismatch, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(row.asked.size(), asked.size());
        for (std::size_t index = 0; index < asked.size(); ++index) {
            EXPECT_EQ(row.asked[index].first, asked[index].first);
            if (!row.asked[index].second.empty())
                EXPECT_EQ(row.asked[index].second, asked[index].second);
        }
    }
}
