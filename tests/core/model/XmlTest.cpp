#include "foundation/xml/Xml.h"

#include "TempFolder.h"

#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

using namespace Korvane;
namespace Xml = Korvane::Helpers::Xml;

namespace {

std::wstring Text(const WideString& text)
{
    return text.GetCStr();
}

std::string DumpUtf8(const Xml::Document& document)
{
    BasicString<unsigned char> out;
    document.Dump(out);
    return reinterpret_cast<const char*>(out.GetCStr());
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream(path) << content;
}

TEST(XmlTest, MissingAttributeThrows)
{
    boost::shared_ptr<Xml::Document> document = Xml::Document::LoadFromString(std::string("<a b='1'/>"));
    boost::shared_ptr<Xml::Node> root = document->GetRoot();
    EXPECT_TRUE(root->HasAttribute("b"));
    EXPECT_FALSE(root->HasAttribute("c"));
    EXPECT_EQ(L"1", Text(root->GetAttribute("b")));
    try {
        root->GetAttribute("c");
        ADD_FAILURE() << "no exception";
    } catch (const Xml::Exception& error) {
        EXPECT_STREQ("Unknown XML-attribute.", error.what());
    }
}

TEST(XmlTest, ContentAndAttributesAreEscapedBothWays)
{
    const wchar_t* const special = L"a&b<c>\"d'e \U0001F600";
    boost::shared_ptr<Xml::Document> document = Xml::Document::CreateNew("Root");
    boost::shared_ptr<Xml::Node> child = document->GetRoot()->CreateNewChild("Child");
    child->SetContent(special);
    child->SetAttribute("Value", special);
    const std::string dumped = DumpUtf8(*document);
    EXPECT_EQ(0u, dumped.find("<?xml version=\"1.0\"?>\n")) << dumped;
    EXPECT_NE(std::string::npos, dumped.find("a&amp;b&lt;c")) << dumped;

    boost::shared_ptr<Xml::Document> read = Xml::Document::LoadFromString(dumped);
    boost::shared_ptr<Xml::Node> readChild = read->GetRoot()->GetChildElement();
    ASSERT_TRUE(readChild);
    EXPECT_EQ(special, Text(readChild->GetContent()));
    EXPECT_EQ(special, Text(readChild->GetAttribute("Value")));
    EXPECT_EQ(L"Child", Text(readChild->GetName()));
}

TEST(XmlTest, XPathGivesElementsAndAttributesInDocumentOrder)
{
    boost::shared_ptr<Xml::Document> document = Xml::Document::LoadFromString(
        std::string("<r Uuid='1'><!-- c --><a Uuid='2'>t<b Uuid='3'/></a>text<c/></r>"));
    std::vector<boost::shared_ptr<Xml::Node>> nodes;
    document->GetXPath()->Query("//*/@Uuid", nodes);
    ASSERT_EQ(3u, nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(std::to_wstring(i + 1), Text(nodes[i]->GetContent()));

    // Text and comment nodes are neither results nor siblings.
    document->GetXPath()->Query("/r/node()", nodes);
    EXPECT_EQ(2u, nodes.size());
    boost::shared_ptr<Xml::Node> a = document->GetRoot()->GetChildElement();
    EXPECT_EQ(L"a", Text(a->GetName()));
    EXPECT_EQ(L"c", Text(a->GetNextElement()->GetName()));
    EXPECT_FALSE(a->GetNextElement()->GetNextElement());
    EXPECT_EQ(L"3", Text(a->GetXPath()->QueryFirst("b/@Uuid")->GetContent()));
    EXPECT_FALSE(document->GetXPath()->QueryFirst("/r/missing"));
    EXPECT_FALSE(document->GetRoot()->GetParent());

    document->GetXPath()->Query("count(//*)", nodes);
    EXPECT_TRUE(nodes.empty());
    try {
        document->GetXPath()->Query("//[", nodes);
        ADD_FAILURE() << "no exception";
    } catch (const Xml::Exception& error) {
        EXPECT_STREQ("Unable to evaluate XPath expression \"//[\".", error.what());
    }
}

TEST(XmlTest, NodeOutlivesItsDocument)
{
    boost::shared_ptr<Xml::Node> node;
    {
        boost::shared_ptr<Xml::Document> document = Xml::Document::LoadFromString(std::string("<r><k>v</k></r>"));
        node = document->GetRoot()->GetChildElement();
    }
    EXPECT_EQ(L"v", Text(node->GetContent()));
    EXPECT_EQ(L"r", Text(node->GetParent()->GetName()));
}

TEST(XmlTest, WideTextParsesWhateverEncodingItDeclares)
{
    const std::wstring body = L"<r a=\"\U0001F600\u00e9\">x</r>";
    const std::wstring declarations[] = {
        L"",
        L"<?xml version=\"1.0\"?>",
        L"<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
        L"<?xml version=\"1.0\" encoding=\"utf-16\"?>",
        L"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        L"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
        L"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
    };
    for (const std::wstring& declaration : declarations) {
        SCOPED_TRACE(testing::Message() << declaration.size());
        boost::shared_ptr<Xml::Document> document = Xml::Document::LoadFromString(declaration + body);
        EXPECT_EQ(L"\U0001F600\u00e9", Text(document->GetRoot()->GetAttribute("a")));
    }
}

TEST(XmlTest, MalformedTextAndDoctypesAreRefused)
{
    const std::string texts[] = {
        "",
        "<a",
        "<a></b>",
        "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"http://127.0.0.1:1/a.dtd\"><a/>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        try {
            Xml::Document::LoadFromString(text);
            ADD_FAILURE() << "no exception";
        } catch (const Xml::Document::ParseException& error) {
            EXPECT_STREQ("Could not parse XML-string, string has an invalid format or empty.", error.what());
        }
    }
    EXPECT_THROW(Xml::Document::LoadFromString(std::wstring(L"<a")), Xml::Document::ParseException);
}

// A text node above libxml2's size limit fails the parse with its place, and nothing of libxml2's reaches
// standard error.
TEST(XmlTest, ParseErrorsCarryTheirPlaceAndStayOffStandardError)
{
    const std::wstring huge = L"<a>\n<b>" + std::wstring(11 * 1024 * 1024, L'x') + L"</b></a>";
    testing::internal::CaptureStderr();
    std::string place;
    try {
        Xml::Document::LoadFromString(huge);
    } catch (const Xml::Document::ParseException& error) {
        place = error.GetPlace();
    }
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0u, place.find("line 2, column ")) << place;

    try {
        Xml::Document::LoadFromString(std::string("<a>\n <b></a>"));
        ADD_FAILURE() << "no exception";
    } catch (const Xml::Document::ParseException& error) {
        EXPECT_EQ("line 2, column 9: Opening and ending tag mismatch: b line 2 and a", error.GetPlace());
    }
}

class XmlFileTest : public ::testing::Test
{
protected:
    KorvaneTest::TempFolder folder;
};

TEST_F(XmlFileTest, SchemaValidatesAndKeepsTheLastError)
{
    const std::string path = folder.Child("s.xsd");
    WriteFile(path, "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                    "<xs:element name='r'><xs:complexType><xs:attribute name='n' type='xs:int' use='required'/>"
                    "</xs:complexType></xs:element></xs:schema>");
    Xml::Schema schema(path);
    EXPECT_TRUE(schema.Validate(*Xml::Document::LoadFromString(std::string("<r n='1'/>")), nullptr));

    std::string error = "stale";
    std::vector<std::string> all;
    EXPECT_FALSE(schema.Validate(*Xml::Document::LoadFromString(std::string("<q/>")), &error, &all));
    EXPECT_NE(std::string::npos, error.find("'q'")) << error;
    EXPECT_EQ(error, all.back());
    EXPECT_FALSE(error.empty() || std::isspace(static_cast<unsigned char>(error.back())));
    EXPECT_FALSE(schema.Validate(*Xml::Document::LoadFromString(std::string("<r n='x'/>")), nullptr));

    EXPECT_TRUE(schema.Validate(*Xml::Document::LoadFromString(std::string("<r n='2'/>")), &error));
    EXPECT_EQ("", error);
}

TEST_F(XmlFileTest, SchemaFailuresCarryTheirTexts)
{
    const std::string missing = folder.Child("missing.xsd");
    try {
        Xml::Schema schema(missing);
        ADD_FAILURE() << "no exception";
    } catch (const Xml::Schema::ParseException& error) {
        EXPECT_EQ("Could not load schema document: \"Failed to parse XML-file \"" + missing +
                      "\", file has an invalid format or does not exist.\".",
                  error.what());
    }

    const std::string broken = folder.Child("broken.xsd");
    WriteFile(broken, "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>"
                      "<xs:element name='r' type='NoSuchType'/></xs:schema>");
    try {
        Xml::Schema schema(broken);
        ADD_FAILURE() << "no exception";
    } catch (const Xml::Schema::ParseException& error) {
        const std::string text = error.what();
        EXPECT_NE(std::string::npos, text.find("NoSuchType")) << text;
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.back())));
        EXPECT_FALSE(std::isspace(static_cast<unsigned char>(text.front())));
    }
}

TEST_F(XmlFileTest, SaveAndLoadFile)
{
    boost::shared_ptr<Xml::Document> document = Xml::Document::CreateNew("Root");
    document->GetRoot()->CreateNewChild("Child")->SetContent(L"\u00e9");
    const std::string path = folder.Child("saved.xml");
    EXPECT_TRUE(document->Save(path));
    EXPECT_NE(std::string::npos, KorvaneTest::ReadFile(path).find("encoding=\"utf-8\""));
    EXPECT_EQ(L"\u00e9", Text(Xml::Document::LoadFromFile(path)->GetRoot()->GetChildElement()->GetContent()));
    EXPECT_EQ(L"\u00e9", Text(Xml::Document::LoadFromFile(std::wstring(path.begin(), path.end()))
                                  ->GetRoot()
                                  ->GetChildElement()
                                  ->GetContent()));

    EXPECT_FALSE(document->Save(folder.Child("no/such/folder/x.xml")));
    EXPECT_THROW(Xml::Document::LoadFromFile(folder.Child("absent.xml")), Xml::Document::ParseException);
}

// Formatted, private, atomic: a save that fails leaves the old bytes, and no temporary file behind.
TEST_F(XmlFileTest, SaveReplacesTheFileAtomicallyAndPrivately)
{
    boost::shared_ptr<Xml::Document> document = Xml::Document::CreateNew("Root");
    document->GetRoot()->CreateNewChild("Child")->SetContent(L"a & b");
    const std::string path = folder.Child("R&D \u00fc/saved.xml");
    boost::filesystem::create_directories(boost::filesystem::path(path).parent_path());
    ASSERT_TRUE(document->Save(std::wstring(L"") + Korvane::Platform::NativePathToWide(path)));
    const std::string saved = KorvaneTest::ReadFile(path);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Root>\n  <Child>a &amp; b</Child>\n</Root>\n", saved);
    struct stat status;
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 07777);
    EXPECT_TRUE(document->Save(path, 0644));
    ASSERT_EQ(0, stat(path.c_str(), &status));
    EXPECT_EQ(0644u, status.st_mode & 07777);

    boost::filesystem::create_directory(path + ".part");
    document->GetRoot()->CreateNewChild("Other");
    EXPECT_FALSE(document->Save(path));
    EXPECT_EQ(saved, KorvaneTest::ReadFile(path));
    EXPECT_FALSE(document->Save(std::wstring(L"/tmp/\xD800")));
}

TEST(XmlTest, ModuleFilePathIsTheTestProgram)
{
    EXPECT_EQ("korvane-model-tests", Helpers::GetModuleFilePath().filename().string());
}

} // namespace
