// The page table builds document pages with the id they are opened for.
#include <gtest/gtest.h>

#include <QWidget>

#include "app/page_registry.h"
#include "support/test_env.h"
#include "ui/sales/invoice_form.h"
#include "ui/common/message_box.h"

namespace {
class PageTable : public test_support::DbTest {};
}  // namespace

TEST_F(PageTable, InvoiceFormOpensNewOrForTheGivenInvoice) {
    ui::RecordMessages boxes;
    app::PageRegistry registry;
    app::PageRef* ref = registry.find("InvoiceForm");
    ASSERT_NE(ref, nullptr);
    // Both lookups must reach the same entry, or a change made through one would be missed by the
    // other.
    EXPECT_EQ(ref, registry.by_key("invoice_form"));
    QWidget parent;
    const struct {
        QVariantMap args;
        std::optional<std::int64_t> want;
    } cases[] = {{{}, std::nullopt}, {{{"invoice_id", 12}}, 12}, {{{"invoice_id", "abc"}}, std::nullopt}};
    // An id of 12 is passed through, while a missing one and the unconvertible "abc" both open a
    // form with no id.
    for (const auto& c : cases) {
        // The cast gives null for a page of another class, so it is checked before use.
        auto* form = qobject_cast<ui::InvoiceForm*>(ref->load()(&parent, c.args));
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->invoice_id(), c.want);
    }
}
