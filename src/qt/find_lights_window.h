// SPDX-License-Identifier: GPL-3.0-or-later
// The Find window of the Network lights dialog: the interface to poll on (every one, or one), a
// Find that starts as the window opens and again when another interface is chosen, and runs off
// the user-interface thread (the window looks for its result every 100 ms) while a busy bar
// shows; the lights found (WLED strips with their LED count, Art-Net nodes with their universe),
// each one the dialog's list already drives marked as added; how many answered, and a line when
// WLED strips could not be looked for; and Add, which hands each chosen light the list does not
// drive yet to the dialog as a filled-in row, once.
//
// Threads: user-interface thread only; the Find's own thread only fills its FindJob.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

#include "model/network_setup_control.h"
#include "qt/network_status_text.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace orbilux {

inline constexpr int kFindPollMs = 100;  // how often the window looks for the Find's result

class FindLightsWindow final : public QDialog {
    Q_OBJECT
  public:
    using AddFn = std::function<void(const NetworkOutputConfig&)>;
    // The dialog's rows as they are now, saved or not.
    using ListedFn = std::function<std::vector<NetworkOutputConfig>()>;
    FindLightsWindow(NetworkSetupControl& control, TextByKey text, ListedFn listed, AddFn add,
                     QWidget* parent = nullptr);

    QTreeWidget* List() const { return list_; }
    QLabel* Note() const { return note_; }
    bool Finding() const { return job_ != nullptr; }

  protected:
    // Back from the dialog, where rows may have gone or come: the marks follow.
    void changeEvent(QEvent* event) override;

  private:
    void Start();
    void Poll();
    void AddChosen();
    void RefreshMarks();

    NetworkSetupControl& control_;
    TextByKey text_;
    ListedFn listed_;
    AddFn add_;
    QComboBox* interface_ = nullptr;
    QPushButton* find_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* note_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QTimer* timer_ = nullptr;
    bool again_ = false;  // another interface was chosen while a Find ran
    std::shared_ptr<const FindJob> job_;
    std::vector<FoundLight> found_;  // in the list's order
};

}  // namespace orbilux
