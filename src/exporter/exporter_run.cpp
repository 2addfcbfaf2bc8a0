/*
 * Runs the exporter from its arguments to its exit status. run_exporter hands a table of callbacks
 * to run_preamble, and the table's run entry is serve. serve loads the configuration, builds the
 * objects that answer requests, opens the listener and then drives one io_context from several
 * threads until a signal asks for the end. Those objects use one another, so their order of
 * declaration matters: the ones used by others come first and are destroyed last.
 */
#include "exporter/exporter_run.h"

// Asio's headers need <utility> first with g++ 12 in C++20.
#include <utility>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "cli/command_line.h"
#include "exporter/config_reload.h"
#include "exporter/exporter_options.h"
#include "exporter/exporter_service.h"
#include "exporter/http_server.h"
#include "exporter/logfmt.h"
#include "exporter/password_check.h"
#include "exporter/probe_history.h"
#include "exporter/runner_pool.h"
#include "exporter/server_tls.h"
#include "exporter/web_config.h"

namespace zun3 {

namespace net = boost::asio;

const ProgramShell kExporterShell = {
    .fallback_name = "zun3-doctor-exporter",
    .out_of_memory_line = "error: out of memory\n",
};

namespace {

// Threads that read and write the HTTP exchanges; the runs have their own.
unsigned io_thread_count() {
  // A quarter of the hardware threads, kept within 2 to 8: 4 threads give 2, 16 give 4, 64 give 8.
  // A hardware_concurrency of 0, meaning unknown, also gives 2.
  return std::clamp(std::thread::hardware_concurrency() / 4, 2u, 8u);
}

void log_info(std::string_view msg, std::initializer_list<LogField> fields) {
  write_error(logfmt_line(std::chrono::system_clock::now(), "info", msg, fields));
}

int serve(const std::string& program, const ExporterCommandLine& command_line) {
  const ExporterOptions& options = command_line.options;
  ExporterMetrics metrics;
  TrustIndexes trust;
  ConfigReload config(options.config_file, options.allow_any_target, metrics, trust);
  if (Result<void> loaded = config.load(); !loaded) {
    write_error(program + ": error: " + loaded.error() + "\n");
    return kExporterUsageStatus;
  }

  WebConfig web;
  if (!options.web_config_file.empty()) {
    Result<WebConfig> loaded = load_web_config(options.web_config_file);
    if (!loaded) {
      write_error(program + ": error: " + loaded.error() + "\n");
      return kExporterUsageStatus;
    }
    web = std::move(*loaded);
  }
  std::unique_ptr<ServerTls> tls;
  if (web.tls) {
    // Copied so that the callback owns the name it logs, whenever it is called.
    const std::string source = web.source;
    Result<std::unique_ptr<ServerTls>> loaded =
        ServerTls::load(*web.tls, [source](std::string_view why) {
          write_error(logfmt_line(std::chrono::system_clock::now(), "error",
                                  "the replaced certificate does not load: the previous one is "
                                  "served",
                                  {{"file", source}, {"err", why}}));
        });
    if (!loaded) {
      write_error(program + ": error: " + web.source + ": tls_server_config: " + loaded.error() +
                  "\n");
      return kExporterUsageStatus;
    }
    tls = std::move(*loaded);
  }
  // Left empty when no users are configured; the server then gets a null pointer in place of a
  // check.
  std::optional<PasswordCheck> passwords;
  if (!web.basic_auth_users.empty()) {
    passwords.emplace(web.basic_auth_users);
  }

  const unsigned io_threads = io_thread_count();
  net::io_context io(static_cast<int>(io_threads));
  // Before the runners: a run going on at the end adds to it.
  ProbeHistory history(options.history_limit);
  RunnerPool runners(options.concurrency != 0 ? options.concurrency : default_runner_count());
  ExporterService service(io, config, trust, metrics, runners, history, options.timeout_offset);
  if (!options.web_config_file.empty()) {
    // Given before any thread runs io, since handle reads the text without a lock.
    service.show_web_config(web_config_text(web));
  }
  ServerLimits limits;
  limits.max_connections = options.max_connections;
  // Whole milliseconds, cut off and at least 1: 2.5 seconds become 2500, while 0.0004 would become
  // 0 and is raised to 1.
  limits.header_timeout = std::chrono::milliseconds(
      std::max<std::int64_t>(1, static_cast<std::int64_t>(options.header_timeout * 1000)));
  HttpServer server(io, service, limits,
                    {.tls = tls.get(), .passwords = passwords ? &*passwords : nullptr});
  if (Result<void> listening = server.listen(options.listen); !listening) {
    // A host with a colon is an IPv6 address and gets brackets, so that the port stands apart: ::1
    // and 9196 read [::1]:9196.
    write_error(program + ": error: cannot listen on " +
                (options.listen.host.find(':') != std::string::npos
                     ? "[" + options.listen.host + "]"
                     : options.listen.host) +
                ":" + std::to_string(options.listen.port) + ": " + listening.error() + "\n");
    return 1;
  }

  // Keeps io.run() from returning for lack of work until the shutdown callback resets it.
  auto work = net::make_work_guard(io);
  net::signal_set signals(io, SIGHUP, SIGTERM, SIGINT);
  bool stopping = false;
  // One async_wait delivers one signal, so the handler calls await_signal again at its end. As a
  // single wait is open at a time, the handlers do not overlap and stopping needs no lock. They
  // run on io's threads as ordinary code, not inside a signal handler, so they may allocate and
  // log.
  std::function<void()> await_signal = [&] {
    signals.async_wait([&](boost::system::error_code error, int signal) {
      if (error) {
        return;
      }
      if (signal == SIGHUP) {
        if (config.reload()) {
          log_info("configuration reloaded", {{"file", options.config_file}});
        }
      } else if (!stopping) {
        // A second SIGTERM or SIGINT changes nothing, while SIGHUP still reloads during the stop.
        stopping = true;
        log_info("stopping: answering the requests already read", {});
        server.shut_down([&] {
          work.reset();
          // Needed besides the reset: the signal wait opened again below is still pending work and
          // would keep run() going.
          io.stop();
        });
      }
      await_signal();
    });
  };
  await_signal();
  server.start();
  log_info("Listening on", {{"address", server.local_address()}, {"tls", tls ? "true" : "false"}});

  TrustWatch watch(trust);
  std::vector<std::thread> threads;
  // Counts from 1 because this thread runs io as well: with 4 io threads, 3 are started here.
  for (unsigned i = 1; i < io_threads; ++i) {
    threads.emplace_back([&io] { io.run(); });
  }
  io.run();
  // The handlers use serve's locals by reference, so the threads have to end before it returns.
  for (std::thread& thread : threads) {
    thread.join();
  }
  return 0;
}

ProgramAction action_of(const ExporterCommandLine& command_line) {
  switch (command_line.action) {
    case ExporterCommandLine::Action::help: return ProgramAction::help;
    case ExporterCommandLine::Action::version: return ProgramAction::version;
    case ExporterCommandLine::Action::serve: break;
  }
  return ProgramAction::run;
}

const ProgramPreamble<ExporterCommandLine> kExporterPreamble = {
    .name =
        [](const std::vector<std::string>& argv) {
          return program_name(argv, kExporterShell.fallback_name);
        },
    .parse = parse_exporter_command_line,
    .write_usage_error =
        [](const std::string& program, const std::string& error) {
          write_error(exporter_usage_line(program) + "\n" + program + ": error: " + error + "\n");
        },
    .usage_status = kExporterUsageStatus,
    .action = action_of,
    .help =
        [](std::string_view program) {
          // The same function serve calls when --probe.concurrency is not given, so the help shows
          // the number that would be used.
          return exporter_help_text(std::string(program), default_runner_count());
        },
    .version = [](std::string_view program) { return exporter_version_text(std::string(program)); },
    .write_failed =
        [](const std::string& program, int) {
          write_error(program + ": error: cannot write to standard output\n");
        },
    .write_failed_status = 1,
    .run = serve,
};

}  // namespace

int run_exporter(const std::vector<std::string>& argv) {
  return run_preamble(kExporterPreamble, argv);
}

}  // namespace zun3
