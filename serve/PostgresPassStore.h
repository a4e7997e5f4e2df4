#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "serve/PassStore.h"
#include "serve/StoreSchema.h"

struct pg_conn;

namespace kalvero {

// The passes and the outbox in a PostgreSQL database that several services
// may share. Every value travels as a bound parameter (crops as binary
// bytea); every call is one transaction; a connection the server dropped
// is opened again once before a call gives up. Services that start
// together take the schema's steps one at a time (an advisory lock).
class PostgresPassStore : public PassStore {
public:
    // Connects to `address` ("postgresql://user:password@host:port/dbname")
    // and takes the steps of `steps` the database has not taken yet.
    // Throws StoreError, whose message never holds the password.
    explicit PostgresPassStore(const std::string& address,
                               const std::vector<SchemaStep>& steps = StoreSchemaSteps());
    ~PostgresPassStore() override;
    PostgresPassStore(const PostgresPassStore&) = delete;
    PostgresPassStore& operator=(const PostgresPassStore&) = delete;

    long long AddPass(const StoredPass& pass, const std::vector<std::string>& webhooks) override;
    std::vector<StoredPass> FindPasses(const PassQuery& query) override;
    std::optional<StoredPass> Pass(long long id) override;
    bool Correct(long long id, const std::string& number, const std::string& at,
                 const std::vector<std::string>& webhooks) override;
    long long CountPasses(const std::string& camera, const std::string& from) override;
    std::vector<Delivery> DueDeliveries(const std::string& now, int limit) override;
    bool Claim(long long deliveryId, const std::string& due, const std::string& until) override;
    void Delivered(long long deliveryId) override;
    void Retry(long long deliveryId, int attempts, const std::string& nextAttempt,
               const std::string& error) override;
    void Drop(long long deliveryId, int attempts, const std::string& error) override;
    long long OutboxLength() override;
    bool Writable(std::string& reason) override;
    int SchemaVersion() override;

    // `address` with its password (if any) replaced by "***": what messages
    // and logs may show.
    static std::string HidePassword(const std::string& address);

private:
    class Session;
    // Runs `body` in one transaction on the connection, opening it again
    // once when the server had dropped it before the commit was sent.
    void InTransaction(const std::function<void(Session&)>& body);
    void Migrate(const std::vector<SchemaStep>& steps);
    [[noreturn]] void Fail(const std::string& what, const std::string& reason) const;

    std::string address_;
    std::string password_;  // kept only to take it out of the server's messages
    pg_conn* connection_ = nullptr;
    std::mutex mutex_;
};

}  // namespace kalvero
