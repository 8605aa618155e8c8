// SPDX-License-Identifier: GPL-3.0-or-later
// The windows and dialogs as the handlers see them: a main window that remembers what was asked
// of it, and dialogs with scripted answers. An error box can be held open until Release, to show
// what runs meanwhile.
//
// Threads: the windows are used on the user-interface thread only; the dialogs' error box may be
// shown from a queued call on another thread, so `m` guards the error list and the hold.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "seams/window_host.h"

namespace orbilux::test {

class FakeWindows final : public WindowHost {
  public:
    std::optional<Point> placed;  // the last PlaceMain's
    void ShowMain() override { visible = true; }
    void HideMain() override { visible = false; }
    bool MainVisible() const override { return visible; }
    void SetMainClientWidth(int w) override { width = w; }
    int MainClientWidth() const override { return width; }
    Point MainPosition() const override { return position; }
    void PlaceMain(std::optional<Point> p) override {
        placed = p;
        position = p.value_or(Point{});
    }
    void OpenInfoWindow(int id, const std::string& title, const std::string& file) override {
        opened.push_back({id, title, file});
    }
    void CloseInfoWindow(int id) override { closed.push_back(id); }
    void PopupMenu() override { ++popups; }
    void RebuildMenu() override { ++rebuilds; }
    struct Opened {
        int id;
        std::string title;
        std::string file;
    };
    bool visible = true;
    int width = 180;
    Point position{};
    std::vector<Opened> opened;
    std::vector<int> closed;
    int popups = 0;
    int rebuilds = 0;
};

class FakeDialogs final : public Dialogs {
  public:
    std::optional<unsigned> PickColor(unsigned) override { return color; }
    std::optional<std::string> OpenFile(const std::string&, const std::string& f) override {
        last_filter = f;
        return file;
    }
    void ShowError(const std::string& title, const std::string& text) override {
        if (on_error) {
            on_error();
        }
        std::unique_lock lock(m);
        errors.push_back(title + "|" + text);
        cv.notify_all();
        cv.wait(lock, [&] { return !hold_errors; });
    }
    void Release() {
        std::lock_guard lock(m);
        hold_errors = false;
        cv.notify_all();
    }
    size_t ErrorCount() {
        std::lock_guard lock(m);
        return errors.size();
    }
    std::optional<unsigned> color;    // the colour the user picks; none: cancelled
    std::optional<std::string> file;  // the file the user opens; none: cancelled
    std::function<void()> on_error;   // what the user (or a signal) does while a box is open
    std::string last_filter;
    std::mutex m;
    std::condition_variable cv;
    bool hold_errors = false;
    std::vector<std::string> errors;
};

}  // namespace orbilux::test
