// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/rtf_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace orbilux {
namespace {

// The body of the HTML with the fixed paragraph style left out, for readable expectations.
std::string Body(const std::string& html) {
    const std::string head = "<html><body style=\"white-space:pre-wrap\">";
    const std::string tail = "</body></html>";
    EXPECT_EQ(html.rfind(head, 0), 0u) << html;
    EXPECT_GE(html.size(), head.size() + tail.size());
    EXPECT_EQ(html.substr(html.size() - tail.size()), tail) << html;
    std::string body = html.substr(head.size(), html.size() - head.size() - tail.size());
    for (const std::string style : {" style=\"margin-top:0px; margin-bottom:0px;\"",
                                    " style=\"-qt-paragraph-type:empty; margin-top:0px; "
                                    "margin-bottom:0px;\""}) {
        for (size_t at = body.find(style); at != std::string::npos; at = body.find(style, at)) {
            body.erase(at, style.size());
        }
    }
    return body;
}

struct RtfCase {
    const char* name;
    std::string rtf;
    std::string body;
};

const std::string kBold = "<span style=\"font-weight:bold;\">";

TEST(RtfToHtml, ParagraphsBreaksAndTabs) {
    const RtfCase cases[] = {
        {"plain", R"({\rtf1 Hello})", "<p>Hello</p>"},
        {"paragraphs", R"({\rtf1 a\par b\par})", "<p>a</p><p>b</p>"},
        {"empty paragraph keeps its line", R"({\rtf1 a\par\par b})", "<p>a</p><p><br></p><p>b</p>"},
        {"line break", R"({\rtf1 a\line b})", "<p>a<br>b</p>"},
        {"tab word and tab byte", "{\\rtf1 a\\tab b\tc}", "<p>a\tb\tc</p>"},
        {"file line ends mean nothing", "{\\rtf1 a\r\nb\n}", "<p>ab</p>"},
        {"escaped newline is a paragraph", "{\\rtf1 a\\\nb}", "<p>a</p><p>b</p>"},
        {"spaces are kept", R"({\rtf1 a  b})", "<p>a  b</p>"},
        {"alignment", R"({\rtf1\qc mid\par\pard left\par\qr right})",
         "<p align=\"center\">mid</p><p>left</p><p align=\"right\">right</p>"},
        {"table cells and rows", R"({\rtf1 a\cell b\row c})", "<p>a\tb</p><p>c</p>"},
    };
    for (const RtfCase& c : cases) {
        EXPECT_EQ(Body(RtfToHtml(c.rtf)), c.body) << c.name;
    }
}

TEST(RtfToHtml, CharacterFormatFollowsGroups) {
    const RtfCase cases[] = {
        {"bold group", R"({\rtf1 a{\b b}c})", "<p>a" + kBold + "b</span>c</p>"},
        {"bold off with 0", R"({\rtf1 \b x\b0 y})", "<p>" + kBold + "x</span>y</p>"},
        {"italic, underline, ulnone, plain", R"({\rtf1 \i\ul x\ulnone y\plain z})",
         "<p><span style=\"font-style:italic;text-decoration:underline;\">x</span>"
         "<span style=\"font-style:italic;\">y</span>z</p>"},
        {"ul0 ends underline", R"({\rtf1 \ul x\ul0 y})",
         "<p><span style=\"text-decoration:underline;\">x</span>y</p>"},
        {"font sizes in half points", R"({\rtf1 \fs20 a\fs25 b})",
         "<p><span style=\"font-size:10pt;\">a</span><span style=\"font-size:12.5pt;\">b</span>"
         "</p>"},
        {"a span does not cross a paragraph", R"({\rtf1\b a\par b})",
         "<p>" + kBold + "a</span></p><p>" + kBold + "b</span></p>"},
        {"group end restores after a paragraph", R"({\rtf1 {\b a\par b}c})",
         "<p>" + kBold + "a</span></p><p>" + kBold + "b</span>c</p>"},
        {"unmatched closing braces are ignored", R"(}}{\rtf1 a}})", "<p>a</p>"},
    };
    for (const RtfCase& c : cases) {
        EXPECT_EQ(Body(RtfToHtml(c.rtf)), c.body) << c.name;
    }
}

TEST(RtfToHtml, ColoursComeFromTheColourTable) {
    const std::string rtf = R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green128\blue255;})"
                            R"(\cf2 x\cf1 y\cf0 z\cf9 w})";
    EXPECT_EQ(Body(RtfToHtml(rtf)),
              "<p><span style=\"color:#0080ff;\">x</span><span style=\"color:#ff0000;\">y</span>"
              "zw</p>");
}

TEST(RtfToHtml, EightBitTextInTheDocumentsCodePage) {
    const RtfCase cases[] = {
        {"cp1251 named", R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", "<p>При</p>"},
        {"cp1251 when the file names none", R"({\rtf1 \'e0\'b8})", "<p>аё</p>"},
        {"cp1252 named", R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'80})", "<p>café €</p>"},
        {"font charset wins over the document",
         R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0\fswiss\fcharset0 Arial;})"
         R"({\f1\fnil\fcharset204 Tahoma;}}\f0\'e9\f1\'e9})",
         "<p>éй</p>"},
        {"raw 8-bit bytes", "{\\rtf1 \xCC\xE8\xF0}", "<p>Мир</p>"},
        {"upper-case hex", R"({\rtf1 \'C0})", "<p>А</p>"},
        {"cut hex escape", R"({\rtf1 a\'4)", "<p>a</p>"},
        {"undefined byte", R"({\rtf1 \'98})", "<p>\xEF\xBF\xBD</p>"},
    };
    for (const RtfCase& c : cases) {
        EXPECT_EQ(Body(RtfToHtml(c.rtf)), c.body) << c.name;
    }
}

TEST(RtfToHtml, UnicodeCharactersAndTheirFallback) {
    const RtfCase cases[] = {
        {"one fallback character", R"({\rtf1 \u1046?x})", "<p>Жx</p>"},
        {"uc2 drops two hex bytes", R"({\rtf1\uc2 \u1046\'3f\'3fx})", "<p>Жx</p>"},
        {"uc0 drops nothing", R"({\rtf1\uc0\u1046 x})", "<p>Жx</p>"},
        {"uc is kept per group", R"({\rtf1 {\uc2 \u1046??}\u1046?x})", "<p>ЖЖx</p>"},
        {"a group end stops the fallback", R"({\rtf1 {\uc3 \u1046}x})", "<p>Жx</p>"},
        {"negative values", R"({\rtf1 \u-3883?})", "<p>\xEF\x83\x95</p>"},  // U+F0D5
        {"surrogate pair", R"({\rtf1 \u-10179?\u-8704?})", "<p>\xF0\x9F\x98\x80</p>"},
        {"lone surrogate", R"({\rtf1 \u-10179?x})", "<p>\xEF\xBF\xBDx</p>"},
    };
    for (const RtfCase& c : cases) {
        EXPECT_EQ(Body(RtfToHtml(c.rtf)), c.body) << c.name;
    }
}

TEST(RtfToHtml, EscapesAndSpecialCharacters) {
    const RtfCase cases[] = {
        {"rtf escapes", R"({\rtf1 a\\b\{c\}d})", "<p>a\\b{c}d</p>"},
        {"html characters", R"({\rtf1 <b>&"x"})", "<p>&lt;b&gt;&amp;&quot;x&quot;</p>"},
        {"named characters", R"({\rtf1 a\~b\emdash c\endash\bullet\lquote\rquote})",
         "<p>a\xC2\xA0"
         "b\xE2\x80\x94"
         "c\xE2\x80\x93\xE2\x80\xA2\xE2\x80\x98\xE2\x80\x99</p>"},
        {"control bytes are dropped", std::string("{\\rtf1 a\x01\x00z}", 11), "<p>az</p>"},
        {"optional hyphen shows nothing", R"({\rtf1 ab\-cd})", "<p>abcd</p>"},
        {"unknown words are ignored", R"({\rtf1\wibble42 x\lang1049 y})", "<p>xy</p>"},
    };
    for (const RtfCase& c : cases) {
        EXPECT_EQ(Body(RtfToHtml(c.rtf)), c.body) << c.name;
    }
}

TEST(RtfToHtml, DestinationsThatShowNothingAreSkipped) {
    const RtfCase cases[] = {
        {"header tables",
         R"({\rtf1{\fonttbl{\f0 Arial;}}{\stylesheet{\s0 Normal;}}{\info{\title T}{\author A}})"
         R"({\*\generator Riched20;}x})",
         "<p>x</p>"},
        {"picture with hex data", R"({\rtf1{\pict\pngblip 89504e470d0a}x})", "<p>x</p>"},
        {"unknown optional destination with groups", R"({\rtf1{\*\unknown a{\b b}c}x})",
         "<p>x</p>"},
        {"binary data with braces", "{\\rtf1{\\pict\\bin5 a}}{{}y}", "<p>y</p>"},
        {"binary data longer than the file", "{\\rtf1 x{\\pict\\bin99 ab", "<p>x</p>"},
        {"field shows its result", R"({\rtf1{\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}}})",
         "<p>link</p>"},
        {"header and footer", R"({\rtf1{\header H}{\footer F}body})", "<p>body</p>"},
    };
    for (const RtfCase& c : cases) {
        EXPECT_EQ(Body(RtfToHtml(c.rtf)), c.body) << c.name;
    }
}

TEST(RtfToHtml, DeepNestingNeedsNoRecursion) {
    const int depth = 200000;
    const std::string rtf =
        "{\\rtf1 " + std::string(depth, '{') + "x" + std::string(depth, '}') + "y}";
    EXPECT_EQ(Body(RtfToHtml(rtf)), "<p>xy</p>");

    // A format set beyond the kept depth ends with the groups around it.
    const int over = kMaxRtfDepth + 50;
    const std::string deep =
        "{\\rtf1 " + std::string(over, '{') + "\\b x" + std::string(over, '}') + "y}";
    EXPECT_EQ(Body(RtfToHtml(deep)), "<p>" + kBold + "x</span>y</p>");
}

TEST(RtfToHtml, NotRtfAtAll) {
    EXPECT_EQ(Body(RtfToHtml("")), "");
    EXPECT_EQ(Body(RtfToHtml("just text")), "<p>just text</p>");
    EXPECT_EQ(Body(RtfToHtml("\\")), "");
}

}  // namespace
}  // namespace orbilux
