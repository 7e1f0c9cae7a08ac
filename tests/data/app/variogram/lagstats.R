# Independent lag statistics of points.txt: every pair i <= j of points with a residual,
# lag k holds the distances d with (k-1)*w < d <= k*w.
set.seed(7)
n <- 40
x <- sample(0:100, n, replace = TRUE)
y <- sample(0:100, n, replace = TRUE)
r <- round(rnorm(n, 0, 2), 2)
r[13] <- -9999
write.table(data.frame(x, y, r), "points.txt", row.names = FALSE, col.names = FALSE, eol = "\r\n")
w <- 7.5; L <- 12
ok <- which(r != -9999)
cnt <- numeric(L); sd <- numeric(L); ss <- numeric(L); pairs <- 0; near <- Inf
for (a in seq_along(ok)) for (b in a:length(ok)) {
  i <- ok[a]; j <- ok[b]
  d <- sqrt((x[i] - x[j])^2 + (y[i] - y[j])^2); s <- (r[i] - r[j])^2
  pairs <- pairs + 1
  k <- ceiling(d / w)
  if (d > 0) near <- min(near, abs(d / w - round(d / w)))
  if (d > 0 && k <= L) { cnt[k] <- cnt[k] + 1; sd[k] <- sd[k] + d; ss[k] <- ss[k] + s }
}
mean_d <- ifelse(cnt > 0, sd / cnt, 0); gam <- ifelse(cnt > 0, 0.5 * ss / cnt, 0)
out <- data.frame(k = 1:L, mean_d = sprintf("%.10g", mean_d), n = cnt, gamma = sprintf("%.10g", gam))
write.table(out, "lagstats.txt", row.names = FALSE, col.names = FALSE, quote = FALSE, eol = "\r\n")
cat("pairs", pairs, "closest bound (in lags)", near, "\n")
