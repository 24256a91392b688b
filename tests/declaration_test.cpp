// The host's reading of declaration texts.
#include <gtest/gtest.h>

#include "host/declaration.h"

namespace {

// A plain declaration yields the name and each parameter's name, ByRef flag and type in order;
// with nothing after the closing parenthesis, returnType stays empty.
TEST(Declaration, ReadsNamesParametersAndTypes) {
    host::Declaration d = host::ParseDeclaration(
        "ProgressDelegate(value as UInt64,total as UInt64,extraInfo as UInt64,ByRef cancel as Boolean)");
    EXPECT_EQ(d.name, "ProgressDelegate");
    ASSERT_EQ(d.parameters.size(), 4u);
    EXPECT_EQ(d.parameters[3].name, "cancel");
    EXPECT_TRUE(d.parameters[3].byRef);
    EXPECT_EQ(d.parameters[3].type, "Boolean");
    EXPECT_TRUE(d.returnType.empty());

    d = host::ParseDeclaration("LenB( s as string ) as integer");
    EXPECT_EQ(d.parameters.at(0).type, "string");
    EXPECT_EQ(d.returnType, "integer");

    // A trailing "()" on the return type sets returnsArray and is left out of returnType.
    d = host::ParseDeclaration("InternetMediaTypes() as String()");
    EXPECT_TRUE(d.returnsArray);
    EXPECT_EQ(d.returnType, "String");

    // Default values keep their source text, quotes included, and the comma inside the string
    // literal does not start a new parameter.
    d = host::ParseDeclaration("Fill(c as Color, tolerance as Integer = 0, name as String = \"a, b\")");
    EXPECT_EQ(d.parameters.at(1).defaultValue.value(), "0");
    EXPECT_EQ(d.parameters.at(2).defaultValue.value(), "\"a, b\"");

    // typeSpan holds begin and end offsets into the parsed text, end exclusive, so substr over it
    // gives the type as written.
    const std::string text = "Constructor(x as RawBitmapFormat, y as Integer)";
    d = host::ParseDeclaration(text);
    EXPECT_EQ(
        text.substr(d.parameters[0].typeSpan.begin, d.parameters[0].typeSpan.end - d.parameters[0].typeSpan.begin),
        "RawBitmapFormat");
}

TEST(Declaration, RejectsMalformedTexts) {
    // Each text breaks a different rule (empty, unclosed list, no "as", "as" without type, return
    // "as" without type, trailing words), and each must throw std::invalid_argument.
    for (const char* text : {"", "Name(", "Name(x Integer)", "Name(x as)", "Name() as", "Name(x as Integer) junk"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(host::ParseDeclaration(text), std::invalid_argument);
    }
}

}  // namespace
