#pragma once
// A line chart of one series over a fixed vertical range: the points in the order added, drawn
// left to right at equal spacing (the newest at the right edge once the chart is full), with
// horizontal grid lines at every major unit and their values along the left edge. Where the
// lines are closer than a label is high, only every n-th line is labelled, so that no two
// labels overlap; the lines stay at every major unit. The axis is as wide as its widest label.
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

class CLineChart : public QWidget
{
public:
    explicit CLineChart(QWidget *parent = nullptr);

    void AddPoint(double value);
    void ClearPoints();
    const QVector<double> &Points() const { return m_points; }
    // The vertical axis: its range and the distance of its grid lines.
    void SetVerticalRange(double lowest, double highest, double majorUnit);
    double Lowest() const { return m_dLowest; }
    double Highest() const { return m_dHighest; }
    double MajorUnit() const { return m_dMajorUnit; }
    // One value written along the left edge, and where.
    struct AxisLabel
    {
        double value = 0;
        QString text;
        QRectF rect;
    };
    // The grid lines' values as drawn now (size, font and range), and the labels among them.
    QVector<double> GridLines() const;
    QVector<AxisLabel> AxisLabels() const;
    // Where the curve is drawn: right of the axis.
    QRectF PlotRect() const;
    // Points the width shows (older ones scroll out to the left).
    int m_nVisiblePoints = 120;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    static QString LabelText(double value);
    // The indexes into GridLines() of the lines that get a label.
    QVector<int> LabelledLines() const;
    int AxisWidth() const;
    double YOf(double value) const;

    QVector<double> m_points;
    double m_dLowest = -100;
    double m_dHighest = 100;
    double m_dMajorUnit = 20;
};
