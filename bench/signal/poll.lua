-- wrk script: POSTs the program's idle poll, {"a":"poll","id":...,"secret":...}, cycling through
-- the accounts listed in the file given after "--" (one "id secret" per line), and prints one
-- machine-readable RESULT line at the end.
local requests = {}
local next_request = 1

function init(args)
  local file = assert(io.open(args[1], "r"))
  for line in file:lines() do
    local id, secret = line:match("^(%d+) (%x+)$")
    if id then
      local body = string.format('{"a":"poll","id":"%s","secret":"%s"}', id, secret)
      requests[#requests + 1] = wrk.format("POST", "/remote/api.php",
        { ["Content-Type"] = "application/json", ["User-Agent"] = "BrevantoRemote/1.0.0" }, body)
    end
  end
  file:close()
  assert(#requests > 0, "no accounts in " .. args[1])
  next_request = math.random(#requests)
end

function request()
  local r = requests[next_request]
  next_request = next_request % #requests + 1
  return r
end

function done(summary, latency, _)
  local e = summary.errors
  io.write(string.format("RESULT rps=%.1f p50_us=%d p99_us=%d requests=%d errors=%d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50), latency:percentile(99),
    summary.requests, e.connect + e.read + e.write + e.status + e.timeout))
end
