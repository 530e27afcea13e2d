// Dialogs that record what the shell asked for and answer from a script.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "shell/dialogs.h"

namespace kestrel {

// Stands in for the shell's dialogs. Each call that opens a dialog appends its id to opened, so a
// test sees which dialogs a command opened and in what order. Each call that returns a choice
// hands back the answer the test stored beforehand, and the same one every time, since nothing
// clears it.
class FakeDialogs : public Dialogs {
  public:
    std::vector<DialogId> opened;
    std::vector<HelpTopic> help_topics;
    int monitor_closes = 0;
    // The answers of the dialogs that return something (nothing: cancelled).
    std::optional<int> page;
    // Returned by both plc_connection and environment; the settings passed in are ignored.
    std::optional<Settings> settings;
    std::optional<DeviceOffset> offset;

    void edit_tag(DialogId editor) override { opened.push_back(editor); }
    void edit_picture() override { opened.push_back(DialogId::kPictureEditor); }
    std::optional<int> page_jump(int) override {
        opened.push_back(DialogId::kPageJump);
        return page;
    }
    std::optional<Settings> plc_connection(const Settings&) override {
        opened.push_back(DialogId::kPlcConnection);
        return settings;
    }
    std::optional<Settings> environment(const Settings&) override {
        opened.push_back(DialogId::kEnvironment);
        return settings;
    }
    void show_monitor() override { opened.push_back(DialogId::kMonitor); }
    // Counted apart from opened, so a close never shows up as a dialog.
    void close_monitor() override { ++monitor_closes; }
    void show_comm_log() override { opened.push_back(DialogId::kCommLog); }
    // Recorded under the same id as show_comm_log; the position passed in is dropped.
    void show_comm_log_at(uint64_t) override { opened.push_back(DialogId::kCommLog); }
    std::optional<DeviceOffset> offset_paste(const ItemClip&) override {
        opened.push_back(DialogId::kOffsetPaste);
        return offset;
    }
    void show_tag_list() override { opened.push_back(DialogId::kTagList); }
    void show_trend(const Settings&) override { opened.push_back(DialogId::kTrend); }
    void ftp() override { opened.push_back(DialogId::kFtp); }
    void about() override { opened.push_back(DialogId::kAbout); }
    void print() override { opened.push_back(DialogId::kPrint); }
    void help(HelpTopic topic) override { help_topics.push_back(topic); }
};

}  // namespace kestrel
