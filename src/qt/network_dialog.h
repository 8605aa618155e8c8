// The "Network lights" dialog: the outputs of network.dat as a table to add to, remove from and
// edit in place (a column for each key of the protocols' descriptors, greyed where the row's
// protocol does not use it), each with its live status, a test that lights each channel in turn,
// and Save, which writes the file and runs the new list at once.
//
// Threads: user-interface thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>

#include "model/net_protocol.h"
#include "model/network_lights_control.h"

class QTableWidget;
class QTimer;

namespace orbilux {

// Status refresh period in milliseconds.
inline constexpr int kNetworkStatusRefreshMs = 500;

class NetworkDialog final : public QDialog {
    Q_OBJECT
  public:
    using Texts = std::function<std::string(std::string_view key)>;  // CP1251 by language key
    NetworkDialog(NetworkLightsControl& control, Texts texts, QWidget* parent = nullptr);

    // The table as entries, in row order.
    std::vector<NetworkOutputConfig> Entries() const;
    QTableWidget* Table() const { return table_; }

  private:
    QString Text(std::string_view key) const;
    void AddRow(const NetworkOutputConfig& c);
    // Greys the cells of keys that the row's protocol does not use.
    void ShowWhichApply(int row);
    int RowOf(const QWidget* protocol) const;
    void Reload();
    void RefreshStatus();
    QString StatusText(const NetworkOutputReport& r) const;

    NetworkLightsControl& control_;
    Texts texts_;
    std::vector<const NetKey*> keys_;  // the key of column 1 + k; the protocol is column 0
    int status_column_ = 0;            // after the keys
    QTableWidget* table_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace orbilux
