// A caller's text inside the board's pipe-code text: colour codes colour, the rest shows as
// typed.
#include "terminal/written_text.h"

#include <gtest/gtest.h>

#include "core/node.h"
#include "terminal/output.h"
#include "terminal/output_test_node.h"

namespace {

// One piece of the expected output: rendered as pipe codes, or written as it stands.
struct Piece {
    // True sends the text through EmitText, where pipe codes have no effect; false sends it
    // through RenderPipeText.
    bool literal;
    std::string text;
};

TEST(WrittenText, ColourCodesWorkAndTheOtherCodesShowAsTyped) {
    struct Case {
        std::string written;
        std::vector<Piece> seen;
    };
    const Case cases[] = {
        {"|CL|04red", {{true, "|CL"}, {false, "|04red"}}},
        {"|cl|cR two", {{true, "|cl|cR"}, {false, " two"}}},
        {"hi @USER@ and @BBS@", {{true, "hi @USER@ and @BBS@"}}},
        {"ends |C", {{true, "ends |C"}}},
        {"a|CLb@", {{true, "a|CLb@"}}},
    };
    // Each case is rendered as one string on one node and piece by piece on an identical second
    // node; the two outputs must match byte for byte. The board's own codes around the text show
    // that it doesn't disturb what follows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        Node got = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
        RenderPipeText(got, "|08Subj: |15" + WrittenText(c.written) + "|07.");
        Node want = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
        RenderPipeText(want, "|08Subj: |15");
        for (const Piece& p : c.seen) {
            if (p.literal) {
                EmitText(want, p.text);
            } else {
                RenderPipeText(want, p.text);
            }
        }
        RenderPipeText(want, "|07.");
        EXPECT_EQ(Output(got), Output(want));
        // A |CL that still worked would send this clear-screen sequence.
        EXPECT_EQ(Output(got).find("\x1b[2J"), std::string::npos);
    }
}

// Here the expected side renders the raw text without WrittenText, so colour codes in each
// notation, and a lone pipe that starts no code, must come through unchanged.
TEST(WrittenText, TextWithOnlyColourCodesRendersAsItIs) {
    for (const char* written : {"|#FF0000x |*196y |20z", "|~FF0000,0000FF;fade", "plain | text"}) {
        SCOPED_TRACE(written);
        Node got = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
        RenderPipeText(got, "|08Subj: |15" + WrittenText(written) + "|07.");
        Node want = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
        RenderPipeText(want, std::string("|08Subj: |15") + written + "|07.");
        EXPECT_EQ(Output(got), Output(want));
    }
}

TEST(WrittenText, ThePlainTextOfAWrittenTextIsWhatWasTyped) {
    Node n = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 0, kColour16);
    // With colour off the output holds just the characters, so anything WrittenText adds to disarm
    // a code would show up here if it were printed.
    n.colourOn = 0;
    RenderPipeText(n, WrittenText("|CL @USER@ |CR x"));
    EXPECT_EQ(Output(n), "|CL @USER@ |CR x");
}

}  // namespace
