// The data monitor's line chart: the values along its left edge never overlap, however many grid
// lines its range and major unit make, and the grid lines stay at every major unit.
#include "controls/LineChart.h"

#include <QFont>
#include <QFontMetrics>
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

// Long values read whole on the axis, their sign first: a position of -270,123 and one of 590,000
// on the axes 数据监控 gives them (one major unit beyond the values each way), in the font the
// program uses and in a large one.
TEST(LineChartAxis, LongLabelsReadWholeWithTheirSign)
{
    const Case cases[] = {
        {-280123, 10100, 10000, 500, 170},
        {-10100, 600000, 10000, 500, 170},
        {-280123, 10100, 10000, 300, 400},
    };
    for (const int pixels : {0, 22}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.lowest << ".." << c.highest << " font " << pixels);
            CLineChart chart;
            if (pixels > 0) {
                QFont font = chart.font();
                font.setPixelSize(pixels);
                chart.setFont(font);
            }
            chart.resize(c.width, c.height);
            chart.SetVerticalRange(c.lowest, c.highest, c.unit);
            const QVector<CLineChart::AxisLabel> labels = chart.AxisLabels();
            ASSERT_GE(labels.size(), 2);
            const QFontMetrics fm = chart.fontMetrics();
            bool seven = false;
            for (const CLineChart::AxisLabel &label : labels) {
                EXPECT_EQ(label.text.toDouble(), label.value) << label.text.toStdString();
                EXPECT_EQ(label.text.startsWith(u'-'), label.value < 0) << label.text.toStdString();
                seven = seven || label.text.size() >= 7;
                EXPECT_GE(label.rect.left(), 0);
                EXPECT_GE(label.rect.width(), fm.horizontalAdvance(label.text)) << label.text.toStdString() << " is cut";
                EXPECT_LE(label.rect.right(), chart.PlotRect().left()) << label.text.toStdString() << " runs into the plot";
            }
            EXPECT_TRUE(seven || c.lowest > -100000) << "no label of seven characters";
            EXPECT_GE(chart.PlotRect().width(), c.width / 2) << "the axis took the chart";
        }
    }
}
