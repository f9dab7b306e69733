wrk.method = "POST"
wrk.body   = "TeamName=Blue%20Whales"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
