-- Every request an accepted report: thread k walks teams k, k+T, ... and
-- moves each one level up per sweep (levels 3 to 10), signed in as its captain.
local teams, threads = 5000, 2
local counter = 0
function setup(thread)
  counter = counter + 1
  thread:set("tid", counter - 1)
end
function init(args)
  n = 0
  cookies = {}
  for line in io.lines(os.getenv("BENCH_COOKIES")) do cookies[#cookies + 1] = line end
end
function request()
  local per = teams / threads
  local team = tid + threads * (n % per)
  local level = 3 + math.floor(n / per)
  n = n + 1
  if level > 10 then level = 10 end
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded",
                                   ["Cookie"] = cookies[team + 1]},
                    "Current_level=" .. level .. "&Name=T" .. team)
end
