// SPDX-License-Identifier: GPL-3.0-or-later
// A throwaway PostgreSQL server for one test process: a cluster made with initdb in a temporary
// folder, started with pg_ctl, listening only on a Unix socket in that folder, with trust
// authentication for its superuser "postgres". Run as the user "postgres" when the test runs as
// root (PostgreSQL refuses to run as root). Stopped and removed on destruction.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "records/store/Location.h"
#include "support/TempFolder.h"

namespace records_test {

class PgServer {
 public:
  // Starts a server. Null with `skip` set when PostgreSQL's server programs are not installed,
  // or with `error` set when they are but the server did not start.
  static std::unique_ptr<PgServer> Start(std::string& skip, std::string& error);
  // A location for a server that would live in `folder` but does not run (nothing listens).
  static records::Location Unreachable(const std::string& folder, const std::string& database);

  ~PgServer();
  PgServer(const PgServer&) = delete;
  PgServer& operator=(const PgServer&) = delete;

  // A new, empty database on the server and its location. Empty `error` on success.
  records::Location CreateDatabase(const std::string& name, std::string& error);
  const std::string& SocketFolder() const { return socket_folder_; }
  // Stops the server (nothing answers on its socket meanwhile) and starts it again.
  bool Stop(std::string& error);
  bool Resume(std::string& error);

 private:
  PgServer() = default;
  bool Run(const std::vector<std::string>& args, std::string& error) const;

  test::TempFolder folder_;
  std::string socket_folder_;
  std::string bin_;
  std::vector<std::string> as_postgres_;  // the prefix that runs a program as "postgres"
  bool running_ = false;
};

}  // namespace records_test
