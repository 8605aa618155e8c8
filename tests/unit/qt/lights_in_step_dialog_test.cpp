// SPDX-License-Identifier: GPL-3.0-or-later
// The "Sound and lights in step" dialog on a real X server: the saved setting shown, each
// change in use at once, Save keeping it, a close without saving putting the saved one back
// and stopping the check, and the check's button.
#include "qt/lights_in_step_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <vector>

#include "qt/qt_text.h"
#include "qt_waits.h"
#include "text/builtin_texts.h"

namespace orbilux {
namespace {

class ScriptedInStep final : public LightsInStepControl {
  public:
    LightDelaySetting saved{.automatic = false, .by_hand_ms = 300, .trim_ms = 0};
    std::vector<LightDelaySetting> tried;
    std::vector<LightDelaySetting> saves;
    bool checking = false;
    int stops = 0;

    LightDelaySetting Saved() override { return saved; }
    void Try(const LightDelaySetting& s) override { tried.push_back(s); }
    void Save(const LightDelaySetting& s) override {
        saves.push_back(s);
        saved = s;
    }
    std::string InUseText() override {
        const LightDelaySetting now = tried.empty() ? saved : tried.back();
        return "held " + std::to_string(now.automatic ? 100 + now.trim_ms : now.by_hand_ms);
    }
    bool StartCheck() override {
        checking = true;
        return true;
    }
    void StopCheck() override {
        checking = false;
        ++stops;
    }
    bool Checking() override { return checking; }
};

template <typename W>
W* Find(QWidget& parent, const char* name) {
    W* w = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QString Builtin(const char* key) {
    return FromCp1251(BuiltinText(key));
}

TEST(LightsInStepDialogTest, ChangesAreUsedAtOnceSavedOnSaveAndUndoneOnClose) {
    ScriptedInStep control;
    auto* dialog = new LightsInStepDialog(
        control, [](std::string_view key) { return std::string(BuiltinText(key)); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    test::Settle();
    auto* automatic = Find<QRadioButton>(*dialog, "light-delay-auto");
    auto* by_hand = Find<QRadioButton>(*dialog, "light-delay-by-hand");
    auto* ms = Find<QSpinBox>(*dialog, "light-delay-ms");
    auto* trim = Find<QSlider>(*dialog, "light-delay-trim");
    auto* in_use = Find<QLabel>(*dialog, "light-delay-in-use");
    auto* check = Find<QPushButton>(*dialog, "light-delay-check");
    auto* save = Find<QPushButton>(*dialog, "light-delay-save");
    ASSERT_TRUE(automatic && by_hand && ms && trim && in_use && check && save);

    // As saved: by hand, 300 ms; the trim is for auto only; nothing to save.
    EXPECT_TRUE(by_hand->isChecked());
    EXPECT_EQ(ms->value(), 300);
    EXPECT_FALSE(trim->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(in_use->text(), QStringLiteral("held 300"));
    EXPECT_TRUE(control.tried.empty());

    QTest::mouseClick(automatic, Qt::LeftButton);
    EXPECT_TRUE(trim->isEnabled());
    EXPECT_FALSE(ms->isEnabled());
    trim->setValue(40);
    ASSERT_FALSE(control.tried.empty());
    EXPECT_EQ(control.tried.back(), (LightDelaySetting{true, 300, 40}));
    EXPECT_EQ(in_use->text(), QStringLiteral("held 140"));
    EXPECT_TRUE(control.saves.empty());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_EQ(control.saves.size(), 1u);
    EXPECT_EQ(control.saves[0], (LightDelaySetting{true, 300, 40}));
    EXPECT_FALSE(save->isEnabled());

    // The check: started and stopped by its button, which says which it does.
    EXPECT_EQ(check->text(), Builtin("ac164"));
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(control.checking);
    EXPECT_EQ(check->text(), Builtin("ac165"));
    // The slider moves the trim while it runs, not saved.
    trim->setValue(70);
    EXPECT_EQ(control.tried.back().trim_ms, 70);

    // Closed without saving: the check stops and the saved setting is in use again.
    const size_t tries = control.tried.size();
    dialog->reject();
    EXPECT_FALSE(control.checking);
    ASSERT_EQ(control.tried.size(), tries + 1);
    EXPECT_EQ(control.tried.back(), (LightDelaySetting{true, 300, 40}));
    EXPECT_EQ(control.saves.size(), 1u);
}

}  // namespace
}  // namespace orbilux
