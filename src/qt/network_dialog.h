// SPDX-License-Identifier: GPL-3.0-or-later
// The "Network lights" dialog: a view of the outputs of network.dat (NetworkOutputsEdit, which
// holds every value, its checks and statuses) as a table to add to, remove from and edit in place
// (a column for each key of the protocols' descriptors, blank and locked where the row's protocol
// does not use it, every header and field explained in its tooltip, numbers checked as they are
// typed), each with its live status; under it a picture of the selected output's layout and, for a
// strip, its length. Test lights each channel in turn on the rows as shown, saved or not; Find
// opens a window of the lights on the network (find_lights_window.h) whose chosen ones come back as
// rows; Save writes the file and runs the new list at once; closing with changes not saved asks
// first. The status texts are network_status_text.h's.
//
// Threads: user-interface thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/net_protocol.h"
#include "model/network_outputs_edit.h"
#include "model/network_setup_control.h"
#include "qt/network_status_text.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace orbilux {

class LayoutPicture;

// Status refresh period in milliseconds.
inline constexpr int kNetworkStatusRefreshMs = 500;
// How often a running test is asked which channel it lights, in milliseconds (a channel stays
// lit for half a second).
inline constexpr int kNetworkTestPollMs = 100;

class NetworkDialog final : public QDialog {
    Q_OBJECT
  public:
    using Texts = NetworkTexts;
    NetworkDialog(NetworkSetupControl& control, Texts texts, QWidget* parent = nullptr);
    ~NetworkDialog() override;

    // The table as entries, in row order.
    std::vector<NetworkOutputConfig> Entries() const;
    // The table differs from what was last loaded or saved.
    bool Changed() const;
    QTableWidget* Table() const { return table_; }
    LayoutPicture* Picture() const { return picture_; }

    // Esc, Close and the window's close button: with changes not saved, asks whether to save
    // them, discard them or go back.
    void reject() override;
    // Changes not saved: asks Save, Discard or Go back, and does it. False for Go back (or a
    // Save that went back to a row in error): nothing may close.
    [[nodiscard]] bool SettleUnsaved();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    QString Text(std::string_view key) const;
    // A table row for the edit's last row.
    void AddRow();
    int ColumnOf(const NetKey& key) const;
    // The row of a widget in a cell; -1 for none.
    int RowOf(const QWidget* widget) const;
    // Blanks and locks the fields of keys that the row's protocol does not use, shows the others
    // with their values, and sets every field's tooltip.
    void ShowRow(int row);
    void OnItemChanged(int row, int column);
    void OnWidgetValue(const QWidget* widget, const NetKey& key, int value);
    void SizeColumns();
    // False when a row cannot run and the user goes back instead of saving it anyway.
    bool Save();
    [[nodiscard]] bool SaveWithProblemsAllowed();
    // A row's problems, the overlapped row's number after "overlaps output"; `skip` left out.
    QString ProblemsText(const RowStatus& status, size_t row, ConfigProblem skip = {}) const;
    void Reload();
    void RefreshStatus();
    void UpdatePicture();
    void OnStripLength(int leds);
    void OnTest();
    void PollTest();
    void StopTesting();

    NetworkSetupControl& control_;
    Texts texts_;
    std::vector<const NetKey*> keys_;  // the key of column 1 + k; the protocol is column 0
    int status_column_ = 0;            // after the keys
    QTableWidget* table_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* test_timer_ = nullptr;
    QPushButton* test_ = nullptr;
    QLabel* test_state_ = nullptr;
    QSpinBox* strip_length_ = nullptr;
    LayoutPicture* picture_ = nullptr;
    QLabel* picture_caption_ = nullptr;
    NetworkOutputsEdit edit_;     // the rows' values; the table only shows them
    int picture_row_ = -1;        // the row the picture and strip length show
    bool testing_ = false;        // a test was started and not stopped
    bool test_lit_seen_ = false;  // the running test has lit a channel
};

}  // namespace orbilux
