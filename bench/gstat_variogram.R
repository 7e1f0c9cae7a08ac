# gstat's variogram() on the points of the semivariogram benchmark: 8000 points in a square of
# 100000 with values in -3..3 (Park-Miller generator from seed 1, as the benchmark), 25 lags of 2000.
# Usage: Rscript bench/gstat_variogram.R [repeats]
suppressPackageStartupMessages({
  library(sp)
  library(gstat)
})
args <- commandArgs(trailingOnly = TRUE)
repeats <- if (length(args) > 0) as.integer(args[1]) else 3L
n <- 8000L
state <- 1
u <- numeric(3L * n)
for (k in seq_len(3L * n)) {
  state <- (16807 * state) %% 2147483647
  u[k] <- state / 2147483647
}
m <- matrix(u, ncol = 3, byrow = TRUE)
pts <- data.frame(x = m[, 1] * 100000, y = m[, 2] * 100000, r = m[, 3] * 6 - 3)
coordinates(pts) <- ~x + y
times <- numeric(repeats)
for (i in seq_len(repeats)) {
  times[i] <- system.time(v <- variogram(r ~ 1, pts, cutoff = 25 * 2000, width = 2000))[["elapsed"]]
}
pairs <- n * (n - 1) / 2
cat(sprintf("gstat variogram: %d points, %d lags, best of %d: %.3f s (%.3g pairs/s), pairs in lags %.0f\n",
            n, nrow(v), repeats, min(times), pairs / min(times), sum(v$np)))
cat(sprintf("all times: %s\n", paste(sprintf("%.3f", times), collapse = " ")))
