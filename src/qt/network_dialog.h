// SPDX-License-Identifier: GPL-3.0-or-later
// The "Network lights" dialog: a view of the outputs of network.dat (NetworkOutputsEdit, which
// holds every value, its checks and statuses). Left, the outputs as a list, each with its name
// (the device's, else the host), protocol, a status mark and its whole status line; right, the
// selected output's fields, only those its protocol uses, each labelled with its unit and range
// and a line of help under it (the tooltips say the same), the ones in error in red; under them a
// picture of what the selected output sends now, slot by slot or LED by LED. Test lights each
// channel in turn on every output as shown, saved or not; Test this does it on the selected one
// alone and Identify flashes its lights white three times; Find opens a window of the lights on
// the network (find_lights_window.h) whose chosen ones come back as outputs; Save writes the file
// and runs the new list at once; closing with changes not saved asks first. Usable by keyboard
// alone: the list's arrow keys, Tab through the fields, Insert, Delete and a shortcut on each
// button. The status texts are network_status_text.h's.
//
// Threads: user-interface thread only.
#pragma once

#include <QDialog>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model/net_protocol.h"
#include "model/network_outputs_edit.h"
#include "model/network_setup_control.h"
#include "qt/network_status_text.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;
class QTimer;

namespace orbilux {

class LayoutPicture;

// Status refresh period in milliseconds.
inline constexpr int kNetworkStatusRefreshMs = 500;
// How often a running test is asked which channel it lights, and the picture what is sent, in
// milliseconds (a test's channel stays lit for half a second, a flash for a quarter).
inline constexpr int kNetworkTestPollMs = 100;

// The list item's data roles: its RowMark (as an int), and its text ("N. name · protocol", a
// line break, the status).
inline constexpr int kRowMarkRole = 0x0100 + 1;  // Qt::UserRole + 1
inline constexpr int kRowTextRole = 0x0100 + 2;

class NetworkDialog final : public QDialog {
    Q_OBJECT
  public:
    using Texts = NetworkTexts;
    NetworkDialog(NetworkSetupControl& control, Texts texts, QWidget* parent = nullptr);
    ~NetworkDialog() override;

    // The outputs as entries, in list order.
    std::vector<NetworkOutputConfig> Entries() const;
    // The list differs from what was last loaded or saved.
    bool Changed() const;
    QListWidget* List() const { return list_; }
    QComboBox* ProtocolField() const { return protocol_; }
    // The selected output's field of `key` (a line edit, a combo box or a check box), hidden
    // when its protocol does not use the key; its label and help line beside it.
    QWidget* Field(const NetKey& key) const;
    QLabel* FieldLabel(const NetKey& key) const;
    QLabel* FieldHelp(const NetKey& key) const;
    LayoutPicture* Picture() const { return picture_; }

    // Esc, Close and the window's close button: with changes not saved, asks whether to save
    // them, discard them or go back.
    void reject() override;
    // Changes not saved: asks Save, Discard or Go back, and does it. False for Go back (or a
    // Save that went back to a row in error): nothing may close.
    [[nodiscard]] bool SettleUnsaved();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A key's widgets in the details.
    struct KeyWidgets {
        QLabel* label = nullptr;
        QWidget* field = nullptr;
        QLabel* help = nullptr;
    };
    // What a running test does, and which button stops it.
    enum class Testing { None, All, One, Identify };

    QString Text(std::string_view key) const;
    int Current() const;  // the selected row; -1 for none
    void BuildField(const NetKey& key, QWidget* parent);
    // The list item of the edit's last row.
    void AddItem();
    // The selected row's fields: only those its protocol uses, with their values, labels, help
    // and tooltips.
    void ShowDetails();
    // A typed or chosen value of the selected row.
    void OnValue(const NetKey& key, const QString& text);
    void OnProtocol(int index);
    // False when a row cannot run and the user goes back instead of saving it anyway.
    bool Save();
    [[nodiscard]] bool SaveWithProblemsAllowed();
    // A row's problems, the overlapped row's number after "overlaps output"; `skip` left out.
    QString ProblemsText(const RowStatus& status, size_t row, ConfigProblem skip = {}) const;
    QString StatusText(const RowStatus& status, size_t row) const;
    void Reload();
    void RefreshStatus();
    void UpdatePicture();
    void StartTest(Testing kind);
    void PollTest();
    void StopTesting();

    NetworkSetupControl& control_;
    Texts texts_;
    QListWidget* list_ = nullptr;
    QScrollArea* details_scroll_ = nullptr;
    QWidget* details_ = nullptr;
    QComboBox* protocol_ = nullptr;
    std::map<const NetKey*, KeyWidgets> fields_;
    QTimer* timer_ = nullptr;
    QTimer* test_timer_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* test_one_ = nullptr;
    QPushButton* identify_ = nullptr;
    QLabel* test_state_ = nullptr;
    LayoutPicture* picture_ = nullptr;
    QLabel* picture_caption_ = nullptr;
    NetworkOutputsEdit edit_;          // the rows' values; the list and fields only show them
    std::vector<RowStatus> statuses_;  // of the last RefreshStatus, by row
    Testing testing_ = Testing::None;
    std::vector<NetworkOutputConfig> tested_;  // what the running test lights
    bool test_lit_seen_ = false;               // the running test has lit a channel or flashed
    bool showing_ = false;  // ShowDetails is filling the fields: their signals are not edits
};

}  // namespace orbilux
