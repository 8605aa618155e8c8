// SPDX-License-Identifier: GPL-3.0-or-later
// The state of every control of every window, addressed by control id: the one place where the
// program's settings live while it runs. Qt-free; the Qt layer mirrors it into widgets.
//
// Threads: the user-interface thread and the analysis worker both read and write it. One internal
// mutex (`mutex_`) guards every control; each call takes it for its own duration only, so the
// board never waits on anything else and may be used with or without the engine mutex held.
// Listeners are called after the change, in the order added, outside `mutex_`, on the thread that
// made the change (possibly with the engine mutex held: a listener only notes or queues). They
// may be added and removed at any time from any thread (model/listener_list.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "model/channels.h"
#include "model/geometry.h"
#include "model/listener_list.h"

namespace orbilux {

enum class ControlKind {
    StaticText,  // caption with a text colour
    VScrollBar,  // declared minimum..maximum with a page; minimum at the top
    HScrollBar,
    TrackBar,      // with tick marks; no page
    ToggleButton,  // 1 pressed in, 0 out
    PushButton,
    PictureButton,
    DropDownList,  // selected index, -1 for none; not editable
    Picture,       // channel indicator
};

struct ControlSpec {
    int id = 0;
    ControlKind kind = ControlKind::StaticText;
    Rect rect;
    int minimum = 0;  // declared range of bars; a bar holds minimum..maximum - page
    int maximum = 0;
    int page = 0;
    bool centred = false;  // static text: centred with a sunken edge
};

// What changed about a control, as a bit mask handed to the listener.
enum ControlChange : uint32_t {
    kChangeCreated = 1u << 0,
    kChangeValue = 1u << 1,
    kChangeItems = 1u << 2,
    kChangeCaption = 1u << 3,
    kChangeTooltip = 1u << 4,
    kChangeColor = 1u << 5,
};

class ControlBoard {
  public:
    using Listener = std::function<void(int id, uint32_t changes)>;

    // Any time, any thread (see above). The number returned removes it.
    [[nodiscard]] int AddListener(Listener listener);
    void RemoveListener(int listener_id);

    // Adds a control; false when the id is taken (ids are unique across windows).
    [[nodiscard]] bool Create(const ControlSpec& spec);
    bool Exists(int id) const;
    ControlSpec Spec(int id) const;
    std::vector<int> Ids() const;  // in creation order

    // Reachable values: bars minimum..maximum - page (never below minimum); lists -1..count - 1.
    int Lowest(int id) const;
    int Highest(int id) const;

    // Bar position, toggle state (0/1) or selected list index (-1 for none). Setting clamps a bar
    // into its reachable range, turns any non-zero toggle value into 1 and gives a list an index
    // outside its items no selection. Setting from the program raises no event.
    int Value(int id) const;
    void SetValue(int id, int value);

    // A list's selected item text (empty without a selection); any other control's caption.
    std::string Text(int id) const;
    void SetCaption(int id, std::string text);
    std::string Tooltip(int id) const;
    void SetTooltip(int id, std::string text);
    uint32_t TextColor(int id) const;  // red + 256 * green + 65536 * blue
    void SetTextColor(int id, uint32_t rgb);

    void AddItem(int id, std::string text);
    void SetItemText(int id, int index, std::string text);  // ignored outside the items
    std::string ItemText(int id, int index) const;          // empty outside the items
    int ItemCount(int id) const;
    std::vector<std::string> Items(int id) const;
    void ClearItems(int id);  // also clears the selection

  private:
    struct Control {
        ControlSpec spec;
        int value = 0;
        std::string caption;
        std::string tooltip;
        uint32_t color = 0;
        std::vector<std::string> items;
    };

    int ClampLocked(const Control& c, int value) const;
    Control* FindLocked(int id);
    const Control* FindLocked(int id) const;
    void Notify(int id, uint32_t changes) const;

    // Ids are small (below kMaxControlId), and the worker reads dozens of controls per cycle:
    // a slot per id makes each lookup one index.
    static constexpr int kMaxControlId = 512;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Control>> controls_ =
        std::vector<std::unique_ptr<Control>>(kMaxControlId);  // guarded by mutex_
    std::vector<int> order_;                                   // guarded by mutex_
    ListenerList<int, uint32_t> listeners_;                    // own locks
};

}  // namespace orbilux
