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
#include <thread>

#include "cli/command_line.h"
#include "exporter/config_reload.h"
#include "exporter/exporter_options.h"
#include "exporter/exporter_service.h"
#include "exporter/http_server.h"
#include "exporter/logfmt.h"
#include "exporter/probe_history.h"
#include "exporter/runner_pool.h"

namespace zun3 {

namespace net = boost::asio;

const ProgramShell kExporterShell = {
    .fallback_name = "zun3-doctor-exporter",
    .out_of_memory_line = "error: out of memory\n",
};

namespace {

// Threads that read and write the HTTP exchanges; the runs have their own.
unsigned io_thread_count() {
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

  const unsigned io_threads = io_thread_count();
  net::io_context io(static_cast<int>(io_threads));
  // Before the runners: a run going on at the end adds to it.
  ProbeHistory history(options.history_limit);
  RunnerPool runners(options.concurrency != 0 ? options.concurrency : default_runner_count());
  ExporterService service(io, config, trust, metrics, runners, history, options.timeout_offset);
  HttpServer server(io, service);
  if (Result<void> listening = server.listen(options.listen); !listening) {
    write_error(program + ": error: cannot listen on " +
                (options.listen.host.find(':') != std::string::npos
                     ? "[" + options.listen.host + "]"
                     : options.listen.host) +
                ":" + std::to_string(options.listen.port) + ": " + listening.error() + "\n");
    return 1;
  }

  auto work = net::make_work_guard(io);
  net::signal_set signals(io, SIGHUP, SIGTERM, SIGINT);
  bool stopping = false;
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
        stopping = true;
        log_info("stopping: answering the requests already read", {});
        server.shut_down([&] {
          work.reset();
          io.stop();
        });
      }
      await_signal();
    });
  };
  await_signal();
  server.start();
  log_info("Listening on", {{"address", server.local_address()}});

  TrustWatch watch(trust);
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < io_threads; ++i) {
    threads.emplace_back([&io] { io.run(); });
  }
  io.run();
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
