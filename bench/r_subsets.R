# R's loop over every subset of m maps with lm.fit (QR), 1000 points, on P processes, keeping the
# residual sum of squares of each model: the reference beside BM_RegressionStep.
# Usage: Rscript bench/r_subsets.R [maps] [processes]
args <- commandArgs(trailingOnly = TRUE)
m <- if (length(args) > 0) as.integer(args[1]) else 16L
procs <- if (length(args) > 1) as.integer(args[2]) else 8L
n <- 1000L
set.seed(1)
x <- matrix(rnorm(n * m), n, m)
y <- drop(x %*% rnorm(m)) + rnorm(n)
one <- cbind(1, x)
fit <- function(code) {
  cols <- c(1L, 1L + which(bitwAnd(code, bitwShiftL(1L, 0:(m - 1L))) != 0L))
  sum(lm.fit(one[, cols, drop = FALSE], y)$residuals^2)
}
codes <- seq_len(2L^m - 1L)
parts <- if (procs > 1L) split(codes, cut(seq_along(codes), procs, labels = FALSE)) else list(codes)
t <- system.time(rss <- unlist(parallel::mclapply(parts,
                                                  function(cs) vapply(cs, fit, 0), mc.cores = procs)))
cat(sprintf("maps %d, models %d, processes %d: %.2f s\n", m, length(rss), procs, t[["elapsed"]]))
