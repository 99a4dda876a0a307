// An edit saved through the contact store rewrites only the lines of the field it changed: every
// other line of a real-world card keeps its bytes, and the card keeps its version.
#include "Platform/ContactStore/ContactStore.h"
#include "Platform/VCard/VCard.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ContactStore/StoreTestSupport.h"

#include <gtest/gtest.h>

using namespace sol;

TEST(VCardStoreEdit, SavedEditKeepsEveryOtherLineAndTheVersion)
{
    for (const char* name : {"icloud-macos-full.vcf", "google-export.vcf", "thunderbird-v40.vcf", "nextcloud-v40.vcf",
                             "evolution-v30.vcf", "intl-cjk-phonetic.vcf", "fold-tab-continuation.vcf"}) {
        SCOPED_TRACE(name);
        const test::RetitledCard card(name, QStringLiteral("Changed Title"));
        ASSERT_FALSE(card.original.isEmpty());
        ASSERT_FALSE(card.before.identifier().isEmpty());

        const QByteArray& original = card.original;
        const QByteArray written = card.written();
        // Compare logical lines (folds joined) apart from TITLE; each must appear with its bytes.
        const auto logicalLines = [](QByteArray bytes) {
            bytes.replace("\r\n ", "\x01").replace("\r\n\t", "\x02").replace("\n ", "\x03").replace("\n\t", "\x04");
            QList<QByteArray> out;
            for (const QByteArray& l : bytes.split('\n'))
                if (!l.isEmpty() && !l.toUpper().startsWith("TITLE"))
                    out << l;
            return out;
        };
        const QList<QByteArray> after = logicalLines(written);
        for (const QByteArray& line : logicalLines(original))
            EXPECT_TRUE(after.contains(line)) << "changed or lost: " << line.constData();
        EXPECT_EQ(vcard::parse(written).cards.value(0).version, vcard::parse(original).cards.value(0).version);
        EXPECT_TRUE(written.contains("TITLE:Changed Title"));
    }
}
