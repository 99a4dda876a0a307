// The drag payload and its reader: lines with the prefix give ids, every
// other line is ignored, whatever the line endings.
#include "SolContacts/People/PersonDrag.h"

#include <QMimeData>
#include <memory>
#include <gtest/gtest.h>

using namespace sol;

// Each case feeds a list of texts to the reader and compares the ids, order and repeats included.
// The prefix must match in case, so the SOLCONTACTS-PERSON line gives nothing.
TEST(PersonDrag, ReadsIdsFromLinesWithThePrefix)
{
    struct Case
    {
        const char* name;
        QStringList texts;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {"one line", {"solcontacts-person:A"}, {"A"}},
        {"line feeds", {"solcontacts-person:A\nsolcontacts-person:B"}, {"A", "B"}},
        {"CRLF splits too", {"solcontacts-person:A\r\nsolcontacts-person:B\r\n"}, {"A", "B"}},
        {"lone CR", {"solcontacts-person:A\rsolcontacts-person:B"}, {"A", "B"}},
        {"blank lines and others", {"\n\nhello\nsolcontacts-person:A\n\nSOLCONTACTS-PERSON:B\n"}, {"A"}},
        {"bare prefix names nobody", {"solcontacts-person:"}, {}},
        {"rest kept as it is", {"solcontacts-person: A B "}, {" A B "}},
        {"several texts, repeats kept",
         {"solcontacts-person:A", "solcontacts-person:A\nsolcontacts-person:C"},
         {"A", "A", "C"}},
        {"no text", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsePersonDragText(c.texts), c.ids);
    }
}

TEST(PersonDrag, PayloadReadsBackToTheSameIds)
{
    // The ids hold a colon themselves, so the reader may cut off only the fixed prefix and not
    // split at a later colon. They are out of alphabetical order, so a payload that sorted them
    // would fail.
    const QStringList ids = {"home:ann.vcf", "work:cy.vcf", "home:bea.vcf"};
    // The caller owns the returned payload; the unique_ptr deletes it.
    std::unique_ptr<QMimeData> data(personDragData(ids));
    // One line per id, joined by line feeds with none at the end.
    EXPECT_EQ(data->text(), "solcontacts-person:home:ann.vcf\nsolcontacts-person:work:cy.vcf\n"
                            "solcontacts-person:home:bea.vcf");
    EXPECT_EQ(parsePersonDragText({data->text()}), ids);
}
