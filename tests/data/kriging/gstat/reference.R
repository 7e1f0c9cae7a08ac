# Reference estimates for the block-kriging tests, computed with gstat.
# Run in this folder: Rscript reference.R  (writes the *.csv files beside it)
suppressMessages({library(sp); library(gstat)})
lines <- readLines("points.dat")
nv <- as.integer(strsplit(trimws(lines[2]), " +")[[1]][1])
d <- read.table(text = lines[-(1:(2 + nv))], col.names = c("x", "y", "z"))
coordinates(d) <- ~x + y
# Grid of 10 x 8 nodes from (1, 1), spacing 2 (the engine's nx, xmn, xsiz).
g <- expand.grid(x = 1 + 2 * (0:9), y = 1 + 2 * (0:7))
coordinates(g) <- ~x + y
# Block offsets from the block centre: n x n points of a 2 x 2 block.
offsets <- function(n) {
  o <- (seq_len(n) - 0.5) * 2 / n - 1
  expand.grid(x = o, y = o)
}
out <- function(name, p) {
  r <- data.frame(x = coordinates(p)[, 1], y = coordinates(p)[, 2], est = p$var1.pred, var = p$var1.var)
  r$est[is.na(r$est)] <- -999
  r$var[is.na(r$var)] <- -999
  write.csv(format(r, digits = 15), paste0(name, ".csv"), row.names = FALSE, quote = FALSE)
}
# Engine ranges: exponential a = 3 * gstat range, Gaussian a = sqrt(3) * gstat range.
exp_model <- vgm(0.8, "Exp", 6 / 3, 0.2)
sph_model <- vgm(1.0, "Sph", 7)
gau_model <- vgm(0.9, "Gau", 5 / sqrt(3), 0.1)
out("ok_point_exp", krige(z ~ 1, d, g, exp_model, nmax = 8, nmin = 4, maxdist = 5, debug.level = 0))
out("ok_block_sph", krige(z ~ 1, d, g, sph_model, nmax = 12, nmin = 4, maxdist = 6, block = offsets(4), debug.level = 0))
out("ok_block_exp", krige(z ~ 1, d, g, exp_model, nmax = 8, nmin = 4, maxdist = 6, block = offsets(3), debug.level = 0))
out("sk_point_gau", krige(z ~ 1, d, g, gau_model, beta = 0.5, nmax = 6, nmin = 1, maxdist = 4.5, debug.level = 0))
cv <- krige.cv(z ~ 1, d, exp_model, nmax = 8, nmin = 4, maxdist = 5, nfold = nrow(d), verbose = FALSE)
r <- data.frame(x = coordinates(cv)[, 1], y = coordinates(cv)[, 2], true = cv$observed, est = cv$var1.pred, var = cv$var1.var)
r$est[is.na(r$est)] <- -999
r$var[is.na(r$var)] <- -999
write.csv(format(r, digits = 15), "cv_ok_exp.csv", row.names = FALSE, quote = FALSE)
# Power model with a nugget (engine: it 4, cc = slope, aa = exponent; gstat "Pow", range = exponent).
pow_model <- vgm(0.5, "Pow", 1.5, 0.2)
out("ok_point_pow", krige(z ~ 1, d, g, pow_model, nmax = 8, nmin = 4, maxdist = 5, debug.level = 0))
out("ok_block_pow", krige(z ~ 1, d, g, pow_model, nmax = 8, nmin = 4, maxdist = 6, block = offsets(3), debug.level = 0))
# The same points, grid and exponential model in units of 1/240 (a 1/120-degree grid): coordinates
# written to points_deg.dat with 17 digits and read back, grid origin and spacing as in the
# engine's parameter file.
k <- 1 / 240
dd <- data.frame(x = coordinates(d)[, 1] * k, y = coordinates(d)[, 2] * k, z = d$z)
writeLines(c(lines[1:(2 + nv)], sprintf("%.17g %.17g %s", dd$x, dd$y, format(dd$z, digits = 15))), "points_deg.dat")
dl <- readLines("points_deg.dat")
dd <- read.table(text = dl[-(1:(2 + nv))], col.names = c("x", "y", "z"))
coordinates(dd) <- ~x + y
xmn <- 0.0041666666666666667
xsiz <- 0.0083333333333333333
gd <- expand.grid(x = xmn + xsiz * (0:9), y = xmn + xsiz * (0:7))
coordinates(gd) <- ~x + y
exp_deg <- vgm(0.8, "Exp", 6 / 3 * k, 0.2)
out("ok_point_exp_deg", krige(z ~ 1, dd, gd, exp_deg, nmax = 8, nmin = 4, maxdist = 5 * k, debug.level = 0))
out("ok_block_exp_deg", krige(z ~ 1, dd, gd, exp_deg, nmax = 8, nmin = 4, maxdist = 6 * k, block = offsets(3) * k, debug.level = 0))
