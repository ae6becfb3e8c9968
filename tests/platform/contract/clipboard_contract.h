#pragma once
// The behaviour every Clipboard backend shares, written once and run against each backend
// through a harness factory (INSTANTIATE_TEST_SUITE_P(Backend, ClipboardContract, ...)).

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/api/clipboard.h"

namespace qm::platform::contract {

// One backend under test, with a way to play another program that copies.
class ClipboardHarness {
public:
    virtual ~ClipboardHarness() = default;
    virtual Clipboard& clipboard() = 0;
    // Another program copies the UTF-8 text; answers that program's process id. Returns once the
    // copy is on the clipboard.
    virtual ProcessId other_program_copies_text(const std::string& utf8) = 0;
    // Another program selects the UTF-8 text (takes the PRIMARY selection with it); returns once
    // it holds the selection.
    virtual void other_program_selects_text(const std::string& utf8) = 0;
    // The text a program pastes from the PRIMARY selection, as UTF-8; empty when nobody holds
    // text there.
    virtual std::string primary_text() = 0;
};

using ClipboardHarnessFactory = std::function<std::unique_ptr<ClipboardHarness>()>;

class ClipboardContract : public ::testing::TestWithParam<ClipboardHarnessFactory> {
protected:
    void SetUp() override { harness_ = GetParam()(); }
    void TearDown() override { harness_.reset(); }
    Clipboard& clipboard() { return harness_->clipboard(); }
    ClipboardHarness& harness() { return *harness_; }

private:
    std::unique_ptr<ClipboardHarness> harness_;
};

// The UTF-16LE, NUL-ended bytes of a text, as the text format carries it.
std::string utf16_nul_bytes(const std::u16string& text);

}  // namespace qm::platform::contract
