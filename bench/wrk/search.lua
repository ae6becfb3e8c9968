-- wrk script: POST /api/rpc clip.items.search with the web session in SESSION_ID.
-- QUERY_MODE=same repeats one query (the search's ranked-id slot answers);
-- QUERY_MODE=typed sends a new three-letter query on every request (a full search each time);
-- QUERY_MODE=ping sends host.ping (what the HTTP layer and the router cost alone).
local session = os.getenv("SESSION_ID") or ""
local mode = os.getenv("QUERY_MODE") or "same"
local words = {"the", "rep", "inv", "pro", "cus", "sch", "bud", "rel", "ser", "dat", "fun",
               "doc", "pas", "add", "que", "ans", "sys", "net", "upd", "ver", "fea", "req",
               "acc", "pay", "del", "con", "man", "tea", "off", "mor", "eve", "wee", "hol",
               "tra", "tic", "fli", "hot", "din", "kit", "gar", "win", "pic", "mes", "num"}
local counter = 0

wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"

local function body(query)
  return string.format(
    '{"id":"b","method":"clip.items.search","params":{"query":"%s","skip":0,"take":50,' ..
    '"webSessionId":"%s"}}', query, session)
end

request = function()
  if mode == "ping" then
    return wrk.format(nil, "/api/rpc", nil, '{"id":"p","method":"host.ping"}')
  end
  local query = "report"
  if mode == "typed" then
    counter = counter + 1
    query = words[(counter % #words) + 1] .. string.char(97 + math.floor(counter / #words) % 26)
  end
  return wrk.format(nil, "/api/rpc", nil, body(query))
end

done = function(summary, latency, requests)
  io.write(string.format("requests/s %.1f  p50 %.2f ms  p99 %.2f ms  errors %d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000,
    summary.errors.connect + summary.errors.read + summary.errors.write +
      summary.errors.status + summary.errors.timeout))
end
