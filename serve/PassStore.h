#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "serve/Delivery.h"
#include "serve/PassQuery.h"
#include "serve/StoredPass.h"

namespace kalvero {

// A store that cannot be opened, reached or written; what() says why in a
// sentence an operator can act on (no password in it).
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the service keeps its passes and its webhook outbox: a database
// whose schema carries a version and is brought up to date when opened.
// Every call is one transaction: what a call wrote is on disk when it
// returns (a process killed after it loses nothing) and nothing of a call
// that failed is kept. Safe to call from any thread at once.
// Failures throw StoreError.
class PassStore {
public:
    virtual ~PassStore() = default;

    // Stores `pass` (its id is ignored) and queues one Pass delivery for
    // each address in `webhooks`, due at once. Returns the pass's new id.
    virtual long long AddPass(const StoredPass& pass, const std::vector<std::string>& webhooks) = 0;

    // The passes the query finds, newest first.
    virtual std::vector<StoredPass> FindPasses(const PassQuery& query) = 0;

    // One pass with its crop; nullopt when there is no such id.
    virtual std::optional<StoredPass> Pass(long long id) = 0;

    // Keeps `number` as the pass's correction, made at `at` (ISO 8601
    // UTC), beside the read number, and queues a Correction delivery for
    // each address in `webhooks`. False when there is no such pass.
    virtual bool Correct(long long id, const std::string& number, const std::string& at,
                         const std::vector<std::string>& webhooks) = 0;

    // How many passes of `camera` started at or after `from` (ISO 8601 UTC).
    virtual long long CountPasses(const std::string& camera, const std::string& from) = 0;

    // Deliveries due at `now` (ISO 8601 UTC), oldest first, at most `limit`.
    virtual std::vector<Delivery> DueDeliveries(const std::string& now, int limit) = 0;
    // Takes a due delivery for one POST: its next attempt moves from `due`
    // (as DueDeliveries gave it) to `until`, so that the sender of another
    // service sharing the store leaves it alone meanwhile, and one killed
    // in the middle has it tried again after `until`. False when it was
    // taken or changed since (another sender has it) or is gone.
    virtual bool Claim(long long deliveryId, const std::string& due, const std::string& until) = 0;
    // The receiver took it: it leaves the outbox.
    virtual void Delivered(long long deliveryId) = 0;
    // It failed and is to be tried again at `nextAttempt`.
    virtual void Retry(long long deliveryId, int attempts, const std::string& nextAttempt,
                       const std::string& error) = 0;
    // It is given up (kept out of the outbox, with why, for the record).
    virtual void Drop(long long deliveryId, int attempts, const std::string& error) = 0;
    // Deliveries still waiting.
    virtual long long OutboxLength() = 0;

    // True when a write goes through now (a probe the health check makes);
    // else false with `reason`.
    virtual bool Writable(std::string& reason) = 0;

    // The schema version the database is at.
    virtual int SchemaVersion() = 0;
};

// Opens the store `storage` names: "postgresql://user:password@host/dbname"
// (or "postgres://") for PostgreSQL, anything else a SQLite file, created
// with its folder's parent existing. Creates or upgrades the schema.
// Throws StoreError.
std::unique_ptr<PassStore> OpenPassStore(const std::string& storage);

}  // namespace kalvero
