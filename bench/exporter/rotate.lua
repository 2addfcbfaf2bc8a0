-- wrk script: each request takes the next path of a file (one a line), each
-- thread starting at its own place, and carries the scrape timeout Prometheus
-- sends. An answer is good when its status is 200, its body holds the text
-- given and, when one is given, not the other text.
--
-- usage: wrk ... -s rotate.lua URL -- PATHS_FILE MUST_HOLD [MUST_NOT_HOLD]
-- At the end it prints one JSON line: requests, bad answers, socket errors
-- and the latency percentiles in microseconds.

local threads = {}

function setup(thread)
  thread:set("number", #threads)
  table.insert(threads, thread)
end

local paths = {}
local next_path = 1
local must_hold, must_not_hold
bad = 0

function init(args)
  for line in io.lines(args[1]) do
    if #line > 0 then
      paths[#paths + 1] = line
    end
  end
  must_hold = args[2]
  must_not_hold = args[3]
  next_path = (number * 7919) % #paths + 1
  wrk.headers["X-Prometheus-Scrape-Timeout-Seconds"] = "10"
end

function request()
  local path = paths[next_path]
  next_path = next_path % #paths + 1
  return wrk.format("GET", path)
end

function response(status, headers, body)
  if status ~= 200 or not body:find(must_hold, 1, true) or
      (must_not_hold and body:find(must_not_hold, 1, true)) then
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local bad_total = 0
  for _, thread in ipairs(threads) do
    bad_total = bad_total + thread:get("bad")
  end
  local e = summary.errors
  io.write(string.format(
    '{"requests": %d, "seconds": %.6f, "bad": %d, "errors": %d, ' ..
    '"p50_us": %d, "p90_us": %d, "p99_us": %d, "max_us": %d, "mean_us": %.1f}\n',
    summary.requests, summary.duration / 1e6, bad_total,
    e.connect + e.read + e.write + e.timeout, latency:percentile(50),
    latency:percentile(90), latency:percentile(99), latency.max, latency.mean))
end
