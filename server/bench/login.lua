wrk.method = "POST"
wrk.body   = "Phone=%2B919000000102&Password=hunt2022&DeviceID=bench"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
