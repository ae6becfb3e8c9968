/*
 * Checks how an uploaded sync event is authenticated and then admitted to the pending events held
 * in memory. The first test calls authenticate_sync_request directly; the others go through the
 * fixture's accept, which hands accept_validated_sync_event the shared fields, a fixed bearer and
 * a time that stands still until a test moves it. The answer depends on what fields_ already
 * holds: pending entries, receipts, high-water marks, switches and paired clients. Tests therefore
 * arrange fields_ first, upload, and then look at both the answer and the state left behind.
 */
#include "core/lan/sync/checks/sync_acceptance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/lan/protocol/lan_protocol.h"
#include "core/lan/sync/checks/sync_event_checks.h"
#include "core/util/hash.h"

namespace qm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// 32 zero bytes in standard base64.
const std::string kToken = std::string(43, 'A') + "=";
const std::string kBearer = "Bearer " + kToken;
constexpr std::string_view kDesktop = "desktop_1";
constexpr std::string_view kPhone = "phone_1";

// Sync is on and one phone is paired. The client record holds the digest of the token rather than
// the token, so kBearer passes because its token hashes to token_hash.
ClipboardSyncFields paired_fields() {
    ClipboardSyncFields fields;
    fields.durable.enabled = true;
    fields.durable.clients["phone_1"] =
        SyncClient{.device_id = "phone_1", .name = "Pixel", .token_hash = sha256_hex(kToken)};
    return fields;
}

SyncEvent phone_text(std::string id, std::uint64_t seq, std::string text = "from phone") {
    return new_text_sync_event(std::move(id), std::string(kPhone), seq, std::move(text));
}

// Starts from a text event and swaps the text for a hash and metadata. size_bytes is 9 because
// "png bytes" has nine characters; it is no real image, which is enough here because acceptance is
// given the metadata alone.
SyncEvent phone_image(std::string id, std::uint64_t seq) {
    SyncEvent event = phone_text(std::move(id), seq);
    event.kind = SyncEventKind::kImage;
    event.text.reset();
    event.sha256 = sha256_hex("png bytes");
    event.image = SyncImage{.mime_type = "image/png", .size_bytes = 9, .width = 3, .height = 3};
    return event;
}

TEST(SyncAcceptance, CredentialsAreCheckedInOrder) {
    // Taken from validate_pairing_token itself, so the malformed-token case below keeps matching
    // if that message is reworded.
    const std::string bad_token_error = validate_pairing_token("short").error();
    struct Case {
        std::string name;
        std::function<void(ClipboardSyncFields&)> change;
        std::optional<std::string> device;
        std::optional<std::string> authorization;
        std::string error;  // empty: authenticated
    };
    const std::vector<Case> cases = {
        {"paired phone", {}, "phone_1", kBearer, ""},
        {"stored digest in upper case",
         [](ClipboardSyncFields& f) {
             // The comparison with the stored digest must ignore the case of its hex letters,
             // whereas device ids are matched exactly: Phone_1 is refused further down.
             f.durable.clients["phone_1"].token_hash = sha256_hex_upper(kToken);
         },
         "phone_1", kBearer, ""},
        {"no device header", {}, std::nullopt, kBearer, "Sync device header missing."},
        {"no authorization", {}, "phone_1", std::nullopt, "Sync bearer token missing."},
        {"scheme in lower case", {}, "phone_1", "bearer " + kToken, "Sync bearer token missing."},
        {"scheme without its space",
         {},
         "phone_1",
         "Bearer" + kToken,
         "Sync bearer token missing."},
        {"token not a pairing token", {}, "phone_1", "Bearer short", bad_token_error},
        {"sync off", [](ClipboardSyncFields& f) { f.durable.enabled = false; }, "phone_1", kBearer,
         "Clipboard sync is disabled."},
        {"unknown phone", {}, "phone_2", kBearer, "Sync client is not paired."},
        {"device id in another case", {}, "Phone_1", kBearer, "Sync client is not paired."},
        {"another token",
         {},
         "phone_1",
         "Bearer " + std::string(42, 'A') + "Q=",
         "Invalid sync credentials."},
    };
    for (const Case& c : cases) {
        ClipboardSyncFields fields = paired_fields();
        // Calling an empty std::function throws std::bad_function_call, so cases without a change
        // are skipped.
        if (c.change) {
            c.change(fields);
        }
        // The views borrow the strings held by c, which outlive the call. nullopt stands for a
        // header that was absent, as opposed to one that is present but wrong.
        const auto device = authenticate_sync_request(
            fields, c.device ? std::optional<std::string_view>(*c.device) : std::nullopt,
            c.authorization ? std::optional<std::string_view>(*c.authorization) : std::nullopt);
        if (c.error.empty()) {
            ASSERT_TRUE(device) << c.name << ": " << device.error();
            EXPECT_EQ(*device, "phone_1") << c.name;
        } else {
            ASSERT_FALSE(device) << c.name;
            EXPECT_EQ(device.error(), c.error) << c.name;
        }
    }
}

class SyncAcceptanceFixture : public ::testing::Test {
protected:
    Expected<SyncAcceptOutcome, std::string> accept(SyncEvent event,
                                                    std::string_view device = kPhone) {
        return accept_validated_sync_event(kDesktop, fields_, std::move(event), device, kBearer,
                                           42u, now_);
    }
    SyncAcceptOutcome pending_outcome(std::string id, bool image = false) {
        return SyncAcceptOutcome{.event_id = std::move(id), .awaiting_image = image};
    }
    // id feeds both the event id and the ack, so it is copied; moving it into event_id could leave
    // nothing for build_sync_ack, which is evaluated afterwards.
    SyncAcceptOutcome acked(std::string id, SyncAckStatus status) {
        return SyncAcceptOutcome{.event_id = id, .ack = build_sync_ack(id, status)};
    }

    ClipboardSyncFields fields_ = paired_fields();
    Clock::time_point now_ = Clock::time_point{} + 1000s;
};

TEST_F(SyncAcceptanceFixture, NewEventBecomesPending) {
    fields_.generation = 5;
    const auto outcome = accept(phone_text("e1", 3));
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_EQ(*outcome, pending_outcome("e1"));
    EXPECT_EQ(fields_.acceptance_counter, 1u);
    ASSERT_TRUE(fields_.pending_events.contains("e1"));
    const PendingSyncEvent& entry = fields_.pending_events.at("e1");
    EXPECT_EQ(entry.event, phone_text("e1", 3));
    // The entry records the token digest, generation and acceptance number of this moment. Later
    // steps compare them with the current fields to tell whether the event has gone stale.
    EXPECT_EQ(entry.token_hash, sha256_hex(kToken));
    EXPECT_EQ(entry.clipboard_sequence, 42u);
    EXPECT_EQ(entry.accepted_at, now_);
    EXPECT_EQ(entry.generation, 5u);
    EXPECT_EQ(entry.acceptance_number, 1u);
    EXPECT_FALSE(entry.applied);
    EXPECT_FALSE(entry.media_path);
    // Acceptance is memory only.
    EXPECT_TRUE(fields_.durable.receipts.empty());
    EXPECT_TRUE(fields_.durable.high_water.empty());

    const auto image = accept(phone_image("e2", 4));
    ASSERT_TRUE(image);
    EXPECT_EQ(*image, pending_outcome("e2", true));
    EXPECT_EQ(fields_.acceptance_counter, 2u);
}

// Takes one event through three stages, pending, applied and finished, and re-sends it at each.
// The same id with the same payload is what marks a re-send.
TEST_F(SyncAcceptanceFixture, ResentEventsGetTheSameAnswerAndChangeNothing) {
    ASSERT_TRUE(accept(phone_image("e1", 3)));
    const ClipboardSyncFields once = fields_;
    // Pending, not applied: no ack yet.
    EXPECT_EQ(accept(phone_image("e1", 3)),
              (Expected<SyncAcceptOutcome, std::string>(pending_outcome("e1", true))));
    // Applied: accepted.
    fields_.pending_events.at("e1").applied = true;
    EXPECT_EQ(accept(phone_image("e1", 3)),
              (Expected<SyncAcceptOutcome, std::string>(acked("e1", SyncAckStatus::kAccepted))));
    EXPECT_EQ(fields_.acceptance_counter, once.acceptance_counter);
    EXPECT_EQ(fields_.pending_events.size(), 1u);

    // Finished: the stored ack, whatever it says.
    fields_.pending_events.clear();
    // A failure with its own error text could not be rebuilt from the event, so getting it back
    // shows that the stored ack is returned.
    SyncAck stored = build_sync_ack("e1", SyncAckStatus::kFailed);
    stored.error = "OpenClipboard failed";
    fields_.durable.receipts.push_back(
        SyncReceipt{.event_id = "e1",
                    .origin_device_id = "phone_1",
                    .origin_seq = 3,
                    .event_hash = sync_event_hash(phone_image("e1", 3)),
                    .ack = stored});
    // The mark equals the event's own number, and a number at the mark is otherwise superseded.
    // The receipt must therefore be looked up before the mark is compared, or a re-send would be
    // told superseded instead of its real result.
    fields_.durable.high_water["phone_1"] = 3;
    const auto again = accept(phone_image("e1", 3));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ack, stored);
    EXPECT_TRUE(fields_.pending_events.empty());
}

// An id is bound to both its payload and its sequence number: the second upload differs in text,
// the third in number.
TEST_F(SyncAcceptanceFixture, ReusedIdentityIsRefused) {
    ASSERT_TRUE(accept(phone_text("e1", 3, "first")));
    EXPECT_EQ(accept(phone_text("e1", 3, "second")).error(),
              "Sync event identity was reused for a different payload.");
    EXPECT_EQ(accept(phone_text("e1", 4, "first")).error(),
              "Sync event identity was reused for a different payload.");

    // With the pending entry gone, the refusal below has to come from the event_hash in the
    // receipt.
    fields_.pending_events.clear();
    fields_.durable.receipts.push_back(
        SyncReceipt{.event_id = "e1",
                    .origin_device_id = "phone_1",
                    .origin_seq = 3,
                    .event_hash = sync_event_hash(phone_text("e1", 3, "first")),
                    .ack = build_sync_ack("e1", SyncAckStatus::kApplied)});
    EXPECT_EQ(accept(phone_text("e1", 9, "second")).error(),
              "Sync event identity was reused for a different payload.");
    EXPECT_TRUE(fields_.pending_events.empty());
    EXPECT_EQ(fields_.acceptance_counter, 1u);
}

TEST_F(SyncAcceptanceFixture, OldSequenceNumbersAreSuperseded) {
    fields_.durable.high_water["phone_1"] = 10;
    // Marks are kept per device: phone_1's 12 is accepted although it lies below the 50 of
    // phone_2.
    fields_.durable.high_water["phone_2"] = 50;
    struct Case {
        std::uint64_t seq;
        bool accepted;
    };
    // 10 is the mark; 12 then becomes the highest pending one.
    const std::vector<Case> cases = {{9, false},  {10, false}, {12, true},
                                     {11, false}, {12, false}, {13, true}};
    // A number must exceed both the saved mark and the phone's highest pending number. 9 and 10
    // fail against the mark, 12 passes, 11 and the second 12 fail against the pending 12, and 13
    // passes.
    for (const Case& c : cases) {
        // The suffix gives the second 12 an id of its own, s12-late after s12. Under the same id
        // it would count as a re-send and be answered as pending instead of superseded.
        const std::string id = "s" + std::to_string(c.seq) + (c.accepted ? "" : "-late");
        const auto outcome = accept(phone_text(id, c.seq));
        ASSERT_TRUE(outcome) << c.seq;
        if (c.accepted) {
            EXPECT_FALSE(outcome->ack) << c.seq;
        } else {
            EXPECT_EQ(outcome->ack, build_sync_ack(id, SyncAckStatus::kSuperseded)) << c.seq;
            EXPECT_FALSE(fields_.pending_events.contains(id)) << c.seq;
        }
    }
    EXPECT_EQ(fields_.acceptance_counter, 2u);
    EXPECT_TRUE(fields_.durable.receipts.empty());
}

TEST_F(SyncAcceptanceFixture, RefusalsChangeNothing) {
    struct Case {
        std::string name;
        std::function<void(ClipboardSyncFields&)> change;
        std::string device;
        SyncEvent event;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"origin of another phone",
         [](ClipboardSyncFields& f) {
             // phone_2 gets the same token digest so that kBearer passes for it. Otherwise the
             // case would stop at the credentials and not reach the origin check.
             f.durable.clients["phone_2"] = f.durable.clients["phone_1"];
             f.durable.clients["phone_2"].device_id = "phone_2";
         },
         "phone_2", phone_text("e1", 1), "Event origin does not match paired device."},
        {"receiving off", [](ClipboardSyncFields& f) { f.durable.receive_enabled = false; },
         "phone_1", phone_text("e1", 1), "Receiving clipboard sync is disabled."},
        {"sync off", [](ClipboardSyncFields& f) { f.durable.enabled = false; }, "phone_1",
         phone_text("e1", 1), "Clipboard sync is disabled."},
    };
    for (const Case& c : cases) {
        fields_ = paired_fields();
        c.change(fields_);
        const ClipboardSyncFields before = fields_;
        const auto outcome = accept(c.event, c.device);
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error(), c.error) << c.name;
        EXPECT_EQ(fields_.acceptance_counter, before.acceptance_counter) << c.name;
        EXPECT_TRUE(fields_.pending_events.empty()) << c.name;
    }
}

TEST_F(SyncAcceptanceFixture, EventsOfThisDesktopAreSuperseded) {
    // The desktop is entered as a client so that the credentials pass. What is tested is an event
    // whose origin is the receiving desktop itself: it is answered, but not kept or counted.
    fields_.durable.clients["desktop_1"] = fields_.durable.clients["phone_1"];
    fields_.durable.clients["desktop_1"].device_id = "desktop_1";
    SyncEvent own = new_text_sync_event("e1", "desktop_1", 1, "echo");
    const auto outcome = accept(own, "desktop_1");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->ack, build_sync_ack("e1", SyncAckStatus::kSuperseded));
    EXPECT_TRUE(fields_.pending_events.empty());
    EXPECT_EQ(fields_.acceptance_counter, 0u);
}

TEST_F(SyncAcceptanceFixture, PendingEventsAreBoundedUntilTheyExpire) {
    for (std::uint64_t i = 1; i <= kMaxPendingSyncEvents; ++i) {
        ASSERT_TRUE(accept(phone_text("p" + std::to_string(i), i)));
    }
    // 33 is one past a limit of 32. With a larger limit p33 would already be held and this upload
    // would count as a re-send, so the number has to follow kMaxPendingSyncEvents.
    const auto refused = accept(phone_text("p33", 33));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Too many pending clipboard events.");
    EXPECT_EQ(fields_.pending_events.size(), kMaxPendingSyncEvents);

    // Just under the lifetime, still full; at 120 s the old ones are purged by the next upload.
    now_ += 119s;
    EXPECT_FALSE(accept(phone_text("p33", 33)));
    now_ += 1s;
    const auto accepted = accept(phone_text("p33", 33));
    ASSERT_TRUE(accepted) << accepted.error();
    // The earlier events were all accepted at the same now_, so they expire together at 119 + 1 =
    // 120 s and p33 is left alone.
    EXPECT_EQ(fields_.pending_events.size(), 1u);
    EXPECT_TRUE(fields_.pending_events.contains("p33"));
}

}  // namespace
}  // namespace qm
