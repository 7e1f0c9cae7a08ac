# Reference values of the collinear fixture, by R's lm (run: Rscript lm-reference.R > lm-reference.txt).
# points.txt: 30 points on the cells of a 5 x 6 grid; i1, i2 and i3 are the indicator maps of one
# categorical map (they sum to 1), w a continuous map, z the target. Every combination of the four
# maps (in the order g01 = i1, g02 = i2, g03 = i3, g04 = w) is fitted with a constant; a model that
# holds all three indicators is rank-deficient and lm drops one column.
# Columns: model code, coefficients p, rank, residual df (n - rank), RSS, residual variance
# (summary sigma^2), r2, adjusted r2, F with its upper-tail probability (df rank - 1 and n - rank),
# Mallows' Cp = RSS / sigma2(full) - n + 2 rank with sigma2 of the full model (itself
# rank-deficient), and whether Cp <= rank + 1.7.
d <- read.table("points.txt", header = TRUE)
n <- nrow(d)
maps <- c("i1", "i2", "i3", "w")
full <- lm(z ~ i1 + i2 + i3 + w, data = d)
sigma2 <- summary(full)$sigma^2
g <- function(x) sprintf("%.15g", x)
cat("code p rank df rss sigma2 r2 r2a F probF cp kept\n")
for (k in 1:4) for (m in combn(4, k, simplify = FALSE)) {
    f <- lm(reformulate(maps[m], "z"), data = d)
    s <- summary(f)
    rss <- sum(resid(f)^2)
    fs <- s$fstatistic
    cp <- rss / sigma2 - n + 2 * f$rank
    cat(paste(sprintf("g%02d", m), collapse = "-"), k + 1, f$rank, f$df.residual, g(rss), g(s$sigma^2),
        g(s$r.squared), g(s$adj.r.squared), g(fs[["value"]]),
        g(pf(fs[["value"]], fs[["numdf"]], fs[["dendf"]], lower.tail = FALSE)), g(cp),
        as.integer(cp <= f$rank + 1.7), "\n")
}
