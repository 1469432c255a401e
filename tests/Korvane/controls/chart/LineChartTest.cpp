// The data monitor's line chart: the values along its left edge never overlap, however many grid
// lines its range and major unit make, and the grid lines stay at every major unit.
#include "controls/LineChart.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Case
{
    double lowest, highest, unit;
    int width, height;
};

}

TEST(LineChartAxis, LabelsNeverOverlapAndSitOnGridLines)
{
    const Case cases[] = {
        // A position near 270,000 with a 10,000 unit in a chart a quarter of the page high.
        {-10100, 280100, 10000, 500, 170},
        {-10100, 280100, 10000, 500, 60},
        // Few lines in a tall chart: every one labelled.
        {-100, 100, 20, 500, 400},
        // One line a pixel apart at most.
        {0, 1e6, 1000, 500, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lowest << ".." << c.highest << " by " << c.unit << " in " << c.height << " px");
        CLineChart chart;
        chart.resize(c.width, c.height);
        chart.SetVerticalRange(c.lowest, c.highest, c.unit);
        EXPECT_EQ(chart.MajorUnit(), c.unit);
        const QVector<double> lines = chart.GridLines();
        ASSERT_EQ(lines.size(), std::min(201, int((c.highest - c.lowest) / c.unit) + 1));
        for (int i = 1; i < lines.size(); ++i)
            EXPECT_DOUBLE_EQ(lines[i] - lines[i - 1], c.unit);
        const QVector<CLineChart::AxisLabel> labels = chart.AxisLabels();
        ASSERT_GE(labels.size(), 2);
        for (int i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(lines.contains(labels[i].value)) << labels[i].value;
            EXPECT_GE(labels[i].rect.height(), chart.fontMetrics().height());
            for (int j = i + 1; j < labels.size(); ++j)
                EXPECT_FALSE(labels[i].rect.intersects(labels[j].rect))
                    << labels[i].text.toStdString() << " over " << labels[j].text.toStdString();
        }
        // Where the lines are far enough apart each has its label.
        const double spacing = (c.height - 12) * c.unit / (c.highest - c.lowest);
        if (spacing > 2 * chart.fontMetrics().height()) {
            EXPECT_EQ(labels.size(), lines.size());
        }
    }
}
